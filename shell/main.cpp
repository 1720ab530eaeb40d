// The program entry of the player.
#include "shell/startup.h"

int main(int argc, char** argv) { return KaviroMain(argc, argv); }
