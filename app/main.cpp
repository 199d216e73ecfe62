/*
 * Passes the command line to Program::run without test hooks and returns its exit code.
 */
#include "app/Program.h"

int main(int argc, char* argv[])
{
    return Program::run(argc, argv);
}
