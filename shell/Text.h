#pragma once
// The one translation helper: every user-visible text of the program is written in Chinese as
// Text::tr("...") and looked up in the context "text", where lupdate finds it and a language
// pack replaces it. Values go into %1, %2 with arg(), never into a glued sentence.
#include <QCoreApplication>

namespace shell {

class Text {
    Q_DECLARE_TR_FUNCTIONS(text)
};

}  // namespace shell
