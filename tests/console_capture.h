// Test support: what the program writes to standard output while a piece of
// code runs, and a replaceable time of day.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>

#include "board/board.h"
#include "platform/platform.h"

// Runs body with standard output sent to a temporary file; returns the bytes written.
template <class Body>
std::string captureOutput(Body body) {
    consoleFlush();
    std::fflush(stdout);
    FILE* file = std::tmpfile();
    if (file == nullptr) return "<no temporary file>";
    const int saved = dup(1);
    dup2(fileno(file), 1);
    body();
    consoleFlush();
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    std::string bytes;
    std::rewind(file);
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.append(chunk, n);
    std::fclose(file);
    return bytes;
}

// A time of day that the tests set by hand.
inline int32_t fakeNow = 0;
inline int32_t fakeTimeOfDay() {
    return fakeNow;
}

// The cursor-position sequence for column and row.
inline std::string at(int column, int row) {
    return "\033[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}
inline const std::string clearLine = "\033[K";

// The square number of a name such as "e4".
inline int squareOf(const char* name) {
    return squareNamed(name[0], name[1]);
}
