/*
 * Passes the arguments to quill::Main and returns its exit code.
 */
#include "quill/quill.h"

int main(int argc, char** argv) { return quill::Main(argc, argv); }
