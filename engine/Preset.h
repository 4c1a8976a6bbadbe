#pragma once
// Presets: named sets of every conversion choice, one text file per preset in the user's
// configuration folder ($XDG_CONFIG_HOME/norvale/presets/NAME.preset). The format is described in
// docs/presets.md: a "norvale-preset 1" line, then "key = value" lines; "#" starts a comment.
#include "CImgParam.h"

#include <QString>
#include <QStringList>

namespace engine {

// The text of a preset holding every conversion choice of `param`.
QString PresetText(const CImgParam& param);
// Reads a preset over `param`: keys it does not name keep their values. On any fault (not a
// preset, an unknown or repeated key, a bad value) returns false, leaves `param` untouched and
// sets `error` to "SOURCE, line N: what is wrong".
bool ParsePreset(const QByteArray& text, const QString& source, CImgParam& param, QString& error);

// The names of the nine watermark positions ("top-left" ... "bottom-right"), in position order.
const QStringList& WatermarkPositionNames();
// The names of the existing-output choices ("rename", "skip", "replace"), in enum order.
const QStringList& ExistingOutputNames();

// Why `name` cannot name a preset (empty, too long, a "/", a control character, a leading ".");
// empty when it can.
QString PresetNameProblem(const QString& name);
QString PresetFolder();
QString PresetPath(const QString& name);
// The presets there, sorted.
QStringList PresetNames();
bool LoadPreset(const QString& name, CImgParam& param, QString& error);
// Writes the file whole or not at all; an existing preset of that name is replaced.
bool SavePreset(const QString& name, const CImgParam& param, QString& error);
bool RenamePreset(const QString& from, const QString& to, QString& error);
bool DeletePreset(const QString& name, QString& error);

}  // namespace engine
