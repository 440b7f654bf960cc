/*
 * Hands the command line to kor_main and exits with its status.
 */
#include "engine/launcher.h"

int main(int argc, char** argv) { return kor::kor_main(argc, argv); }
