#include "quilmet.h"

int main(int argc, char** argv) { return QuilmetMain(argc, argv); }
