/*
 * Hands the command line to qm::app::run() and returns its result as the exit code.
 */
#include "app/Startup.h"

int main(int argc, char** argv)
{
    return qm::app::run(argc, argv);
}
