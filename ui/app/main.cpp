/*
 * Hands the whole run to ui::RunProgram and returns its exit code.
 */
#include "StartUp.h"

int main(int argc, char** argv)
{
    return ui::RunProgram(argc, argv);
}
