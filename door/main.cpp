#include "door/door_run.h"

int main(int argc, char** argv) { return run_door(argc, argv); }
