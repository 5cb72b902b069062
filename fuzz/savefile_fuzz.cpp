// The save-file reader: any bytes either load as a game that can be played, saved again
// and taken back to its start, or are refused with the game in memory left exactly as it was.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/board.h"
#include "fuzz_support.h"
#include "game/game.h"
#include "search/search.h"

namespace {

// Everything loading may change.
struct GameState {
    int16_t piece[64], side[64], moves[64];
    int16_t roster[2][16], rosterSize[2], rosterSlot[64];
    int16_t material[2], pawnMaterial[2], castled[2];
    int16_t computer, opponent, lastIrreversible, logLength, depth, enPassant;
    uint32_t key, check;
    GameClock clock;
    GameLogEntry log[gameLogCapacity];

    void capture() {
        std::memset(this, 0, sizeof *this);
        std::memcpy(piece, squarePiece, sizeof piece);
        std::memcpy(side, squareSide, sizeof side);
        std::memcpy(moves, squareMoves, sizeof moves);
        std::memcpy(roster, pieceRoster, sizeof roster);
        std::memcpy(rosterSize, ::rosterSize, sizeof rosterSize);
        std::memcpy(rosterSlot, ::rosterSlot, sizeof rosterSlot);
        std::memcpy(material, ::material, sizeof material);
        std::memcpy(pawnMaterial, ::pawnMaterial, sizeof pawnMaterial);
        std::memcpy(castled, hasCastled, sizeof castled);
        computer = ::computer;
        opponent = ::opponent;
        lastIrreversible = lastIrreversiblePly;
        logLength = gameLogLength;
        depth = iterationDepth;
        enPassant = enPassantSquare;
        key = positionKey;
        check = positionCheck;
        std::memcpy(&clock, &gameClock, sizeof clock);
        std::memcpy(log, gameLog, sizeof log);
    }
    void restore() const {
        std::memcpy(squarePiece, piece, sizeof piece);
        std::memcpy(squareSide, side, sizeof side);
        std::memcpy(squareMoves, moves, sizeof moves);
        std::memcpy(pieceRoster, roster, sizeof roster);
        std::memcpy(::rosterSize, rosterSize, sizeof rosterSize);
        std::memcpy(::rosterSlot, rosterSlot, sizeof rosterSlot);
        std::memcpy(::material, material, sizeof material);
        std::memcpy(::pawnMaterial, pawnMaterial, sizeof pawnMaterial);
        std::memcpy(hasCastled, castled, sizeof castled);
        ::computer = computer;
        ::opponent = opponent;
        lastIrreversiblePly = lastIrreversible;
        gameLogLength = logLength;
        iterationDepth = depth;
        enPassantSquare = enPassant;
        positionKey = key;
        positionCheck = check;
        std::memcpy(&gameClock, &clock, sizeof clock);
        std::memcpy(gameLog, log, sizeof log);
    }
};

GameState before;
GameState loaded;
GameState again;

bool loadBytes(const char* data, size_t size) {
    FILE* file = fmemopen(const_cast<char*>(data), size, "r");
    if (file == nullptr) return false;
    bool accepted = loadGameFromFile(file);
    std::fclose(file);
    return accepted;
}

bool boardPlayable() {
    LoggedBoard board;
    std::memcpy(board.piece, squarePiece, sizeof board.piece);
    std::memcpy(board.side, squareSide, sizeof board.side);
    std::memcpy(board.moves, squareMoves, sizeof board.moves);
    return boardIsPlayable(board);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    startProgram();
    // The game in memory when a file is read: two moves played.
    const MoveNode moves[] = {{12, 28, 0, 0, 0}, {52, 36, 0, 0, 0}};
    for (int i = 0; i < 2; ++i) {
        UndoValues undo;
        int16_t score;
        applyMove(i, moves[i], undo, score);
    }
    computer = black;
    opponent = white;
    // A run under a time control, so that files with clocks running reach the later checks.
    gameClock.movesPerControl = 40;
    gameClock.minutesPerControl = 60;
    before.capture();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    before.restore();
    if (!loadBytes(reinterpret_cast<const char*>(data), size)) {
        GameState now;
        now.capture();
        require(std::memcmp(&now, &before, sizeof now) == 0, "a refused file changed the game");
        return 0;
    }
    require(boardPlayable() && rostersAgree(), "a loaded board the game cannot hold");
    require(computer != opponent && (computer == white || computer == black), "loaded sides");
    require(gameLogLength >= 0 && gameLogLength < gameLogCapacity, "loaded log length");
    loaded.capture();

    // Saved again and read back, it is the same game.
    char* text = nullptr;
    size_t length = 0;
    FILE* out = open_memstream(&text, &length);
    require(out != nullptr && saveGameToFile(out), "a loaded game could not be saved");
    require(loadBytes(text, length), "a saved game was refused");
    std::free(text);
    again.capture();
    require(std::memcmp(&again, &loaded, sizeof again) == 0, "saved and loaded again differs");

    // Every ply can be taken back, and each take-back leaves a board the game can hold.
    while (gameLogLength > 0) {
        int length = gameLogLength;
        takeBack();
        require(gameLogLength == length - 1, "a ply of a loaded game could not be taken back");
        require(boardPlayable() && rostersAgree(), "a take-back left a board the game cannot hold");
    }
    return 0;
}
