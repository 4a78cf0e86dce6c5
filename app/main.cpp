// app/main.cpp: the program file. It wires each subsystem's start-up and
// shutdown steps into the spine and hands over to it.
#include "system/startup.h"

int main(int argc, char** argv) {
  sys::program_main(argc, argv);
}
