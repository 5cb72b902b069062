// The UCI program: Pawnlore for chess GUIs, match managers and bots.
#include "uci/uci.h"

int main() {
    return runUci();
}
