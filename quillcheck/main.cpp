/*
 * Hands the process arguments to quillcheck::Main and returns its exit code.
 */
#include "quillcheck/quillcheck.h"

int main(int argc, char** argv) { return quillcheck::Main(argc, argv); }
