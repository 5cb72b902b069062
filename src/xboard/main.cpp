// The xboard program: Pawnlore for graphical boards and engine tournaments.
#include "xboard/xboard.h"

int main() {
    runXboard();
}
