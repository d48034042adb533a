/*
 * Passes the arguments to run() and exits with its result.
 */
#include "Cli.h"

int main(int argc, char** argv) {
    return vorlen::cli::run(argc, argv);
}
