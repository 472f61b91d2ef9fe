// Valtrove: keeps files bound to the citizen certificate card.
#include "tool/forms/Valtrove.h"

int main(int argc, char** argv) { return RunValtrove(argc, argv); }
