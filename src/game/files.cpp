// Game files in the home directory: the save file, loading it back, the game listing and
// the game record in PGN.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/board.h"
#include "display/display.h"
#include "game/game.h"
#include "platform/platform.h"
#include "search/search.h"

namespace {

constexpr size_t pathSize = 256;
constexpr const char* defaultSaveName = "chess.000";
constexpr const char* listingName = "chess.lst";
constexpr const char* recordName = "chess.pgn";

// Side codes of the save file: 0 for no side, 1 White, 2 Black.
int sideCode(int side) {
    return side == neutral ? 0 : side + 1;
}
int16_t sideOfCode(int code) {
    return int16_t(code == 0 ? neutral : code - 1);
}

// Whether a typed name names a file in the home directory itself: one with a "/" would lie
// in another folder, and ".." leads out of it.
bool nameStaysHome(const char* name) {
    return std::strchr(name, '/') == nullptr && std::strstr(name, "..") == nullptr;
}

// Reads the typed file name: one word of at most pathSize - 1 characters, or the default when
// an empty line was typed. Returns false at the end of the input, where no name was typed,
// and for a name that is too long or leaves the home directory.
bool readFileName(char* path) {
    consoleFlush();
    char name[pathSize + 2] = "";
    if (!readWord(name, sizeof name)) return false;
    if (std::strlen(name) >= pathSize || !nameStaysHome(name)) return false;
    if (name[0] == '\0') std::strcpy(name, defaultSaveName);
    return homeFilePath(path, pathSize, name);
}

// The home directory, or nullptr when "HOME" names none.
const char* homeFolder() {
    const char* home = std::getenv("HOME");
    return home != nullptr && home[0] != '\0' ? home : nullptr;
}

// Whether path is a symbolic link: writing through it would replace another file than the
// one named, wherever the link leads.
bool isLink(const char* path) {
    struct stat info;
    return lstat(path, &info) == 0 && S_ISLNK(info.st_mode);
}

}  // namespace

bool homeFilePath(char* buffer, size_t size, const char* name) {
    // Without a home the files go to the working folder, never to the root of the file system.
    const char* home = homeFolder();
    int length = std::snprintf(buffer, size, "%s/%s", home != nullptr ? home : ".", name);
    if (length < 0 || size_t(length) >= size) {
        if (size > 0) buffer[0] = '\0';
        return false;
    }
    return true;
}

const char* homeFolderShown() {
    return homeFolder() != nullptr ? "~" : ".";
}

// ---------------------------------------------------------------- saving

bool writeGameRecord(FILE* file) {
    bool ok = std::fprintf(file, "%d %d %d\n", computer + 1, opponent + 1, lastIrreversiblePly) > 0;
    ok = ok && std::fprintf(file, "%d %d\n", hasCastled[white], hasCastled[black]) > 0;
    ok = ok && std::fprintf(file, "%d %d\n", gameClock.enabled, gameClock.operatorTime) > 0;
    ok = ok && std::fprintf(file, "%ld %ld %d %d\n", long(gameClock.secondsLeft[white]),
                            long(gameClock.secondsLeft[black]), gameClock.movesLeft[white],
                            gameClock.movesLeft[black]) > 0;
    for (int q = 0; ok && q < 64; ++q) {
        ok = std::fprintf(file, "%d %d\n", squarePiece[q] * 256 + sideCode(squareSide[q]),
                          squareMoves[q]) > 0;
    }
    for (int i = 1; ok && i <= gameLogLength && i < gameLogCapacity; ++i) {
        const GameLogEntry& entry = gameLog[i];
        ok = std::fprintf(file, "%d %d %d %ld %d %d %d\n", entry.move, entry.score, entry.depth,
                          long(entry.nodes), entry.time, entry.capturedPiece,
                          sideCode(entry.capturedSide)) > 0;
    }
    return ok && std::fflush(file) == 0 && !std::ferror(file);
}

bool saveGameToFile(FILE* file) {
    bool written = writeGameRecord(file);
    bool closed = std::fclose(file) == 0;
    return written && closed;
}

namespace {

// Asks for a file name and shows what is being done with its path (left in path). Returns
// false, with the failure message shown, when no name could be read.
bool askFileName(char* path, const char* doing, const char* failure) {
    putMessage("File name: ");
    if (!readFileName(path)) {
        putMessage(failure);
        return false;
    }
    putMessage(doing);
    consolePrintf("%s", path);
    return true;
}

// A file written in place of another: a new file beside the target, which takes the target's
// name only once everything is in it and on the disk, so that a write that fails or a power
// loss leaves either the target as it was or the new file whole.
struct Replacement {
    const char* target;
    char written[pathSize + 32];
    FILE* file;
};

// Opens the new file for the target path. Refuses a target that exists as anything but a
// regular file one may write (a link included), and one whose folder takes no new file.
bool openReplacement(const char* path, Replacement& out) {
    out.target = path;
    struct stat info;
    mode_t mode;
    if (lstat(path, &info) == 0) {
        if (!S_ISREG(info.st_mode) || access(path, W_OK) != 0) return false;
        mode = info.st_mode & 07777;
    } else if (errno == ENOENT) {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    } else {
        return false;
    }
    const char* slash = std::strrchr(path, '/');
    const int folder = slash == nullptr ? 0 : int(slash - path + 1);
    const int length =
        std::snprintf(out.written, sizeof out.written, "%.*s.pawnlore-XXXXXX", folder, path);
    if (length < 0 || size_t(length) >= sizeof out.written) return false;
    // Made anew under a name no other file has.
    const int fd = mkstemp(out.written);
    if (fd < 0) return false;
    fchmod(fd, mode);
    out.file = fdopen(fd, "w");
    if (out.file == nullptr) {
        close(fd);
        unlink(out.written);
        return false;
    }
    return true;
}

// Makes the folder's record of the name the target took durable. A folder that cannot be
// flushed this way (some file systems refuse) still holds the file.
void syncFolderOf(const char* path) {
    char folder[pathSize];
    const char* slash = std::strrchr(path, '/');
    if (slash == nullptr) {
        std::strcpy(folder, ".");
    } else {
        const size_t length = slash == path ? 1 : size_t(slash - path);
        if (length >= sizeof folder) return;
        std::memcpy(folder, path, length);
        folder[length] = '\0';
    }
    const int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

// Closes the new file and, when written is true, puts it on the disk and then in the
// target's place; otherwise, or when any of that fails, removes it. Returns whether the
// target now holds it.
bool finishReplacement(const Replacement& out, bool written) {
    const bool synced = written && std::fflush(out.file) == 0 && fsync(fileno(out.file)) == 0;
    const bool closed = std::fclose(out.file) == 0;
    if (synced && closed && std::rename(out.written, out.target) == 0) {
        syncFolderOf(out.target);
        return true;
    }
    unlink(out.written);
    return false;
}

// The message line's text for a file of the home directory: format with its folder.
const char* shownName(char* buffer, size_t size, const char* format) {
    std::snprintf(buffer, size, format, homeFolderShown());
    return buffer;
}

}  // namespace

void writeSaveFile() {
    char path[pathSize];
    if (!askFileName(path, "Saving ", "Not saved")) return;
    Replacement out;
    if (!openReplacement(path, out) || !finishReplacement(out, writeGameRecord(out.file))) {
        putMessage("Not saved");
        return;
    }
    putMessage("Save done.  Press <Ret>");
    discardTypedAhead();
    readKey();
}

// ---------------------------------------------------------------- loading

namespace {

// The next number of a save file, with the white space before it. Returns 1 with value set,
// 0 when only white space is left before the end of the file, and -1 for anything that is no
// decimal number ending at white space, or a number outside low..high.
int readSavedNumber(FILE* file, int32_t& value, int32_t low, int32_t high) {
    int c = std::getc(file);
    while (c != EOF && std::isspace(c)) c = std::getc(file);
    if (c == EOF) return std::ferror(file) ? -1 : 0;
    bool negative = c == '-';
    if (c == '-' || c == '+') c = std::getc(file);
    int64_t magnitude = 0;
    int digits = 0;
    for (; c >= '0' && c <= '9'; c = std::getc(file)) {
        if (++digits > 12) return -1;
        magnitude = magnitude * 10 + (c - '0');
    }
    if (digits == 0 || (c != EOF && !std::isspace(c))) return -1;
    int64_t number = negative ? -magnitude : magnitude;
    if (number < low || number > high) return -1;
    value = int32_t(number);
    return 1;
}

// Reads count 16-bit numbers; false unless all of them are there.
bool readShorts(FILE* file, int16_t* const* fields, int count) {
    for (int i = 0; i < count; ++i) {
        int32_t value = 0;
        if (readSavedNumber(file, value, INT16_MIN, INT16_MAX) != 1) return false;
        *fields[i] = int16_t(value);
    }
    return true;
}

bool readLong(FILE* file, int32_t& field) {
    return readSavedNumber(file, field, INT32_MIN, INT32_MAX) == 1;
}

// One ply of the log. Returns 1 for a complete record, 0 at the end of the file before it,
// -1 for a record cut short or holding something other than numbers.
int readLogRecord(FILE* file, GameLogEntry& entry) {
    int32_t move = 0;
    int first = readSavedNumber(file, move, INT16_MIN, INT16_MAX);
    if (first != 1) return first;
    entry.move = int16_t(move);
    int16_t* before[] = {&entry.score, &entry.depth};
    int16_t* after[] = {&entry.time, &entry.capturedPiece, &entry.capturedSide};
    bool complete =
        readShorts(file, before, 2) && readLong(file, entry.nodes) && readShorts(file, after, 3);
    return complete ? 1 : -1;
}

bool sideCodeInRange(int code) {
    return code >= 0 && code <= 2;
}

}  // namespace

bool parseSavedGame(FILE* file, SavedGame& game) {
    int16_t* header[] = {&game.computer,      &game.opponent,      &game.lastIrreversiblePly,
                         &game.hasCastled[0], &game.hasCastled[1], &game.clockEnabled,
                         &game.operatorTime};
    if (!readShorts(file, header, 7)) return false;
    if (!readLong(file, game.secondsLeft[0]) || !readLong(file, game.secondsLeft[1])) return false;
    int16_t* moveCounts[] = {&game.movesLeft[0], &game.movesLeft[1]};
    if (!readShorts(file, moveCounts, 2)) return false;
    for (int q = 0; q < 64; ++q) {
        int16_t* square[] = {&game.squareCode[q], &game.board.moves[q]};
        if (!readShorts(file, square, 2)) return false;
    }
    game.logLength = 0;
    for (;;) {
        GameLogEntry entry{};
        int status = readLogRecord(file, entry);
        if (status == 0) return true;
        if (status < 0 || game.logLength >= gameLogCapacity - 1) return false;
        game.logLength += 1;
        game.log[game.logLength] = entry;
    }
}

constexpr int32_t longestClock = 100000000;

bool checkSavedGame(SavedGame& game) {
    if (game.computer < 1 || game.computer > 2 || game.opponent < 1 || game.opponent > 2 ||
        game.computer == game.opponent)
        return false;
    if (game.lastIrreversiblePly < 0 || game.lastIrreversiblePly >= gameLogCapacity) return false;
    for (int side = white; side <= black; ++side) {
        if (game.hasCastled[side] < 0 || game.hasCastled[side] > 1) return false;
    }
    if (game.clockEnabled < 0 || game.clockEnabled > 1) return false;
    // Clocks beyond some years are no game's; they would overflow the clock arithmetic.
    for (int side = white; side <= black; ++side) {
        if (game.secondsLeft[side] < -longestClock || game.secondsLeft[side] > longestClock)
            return false;
    }
    // A control taken up from the file goes on with this program's moves per period, which the
    // file does not hold; with none set, its next period would never end.
    if ((game.clockEnabled == 1 || game.secondsLeft[white] > 0) && gameClock.movesPerControl < 1)
        return false;
    for (int q = 0; q < 64; ++q) {
        uint16_t code = uint16_t(game.squareCode[q]);
        int kind = code / 256, side = code % 256;
        if (kind > king || !sideCodeInRange(side) || (kind == noPiece) != (side == 0)) return false;
        if (game.board.moves[q] < 0) return false;
        game.board.piece[q] = int16_t(kind);
        game.board.side[q] = sideOfCode(side);
    }
    if (!boardIsPlayable(game.board)) return false;
    if (game.logLength < 0 || game.logLength >= gameLogCapacity) return false;
    for (int i = 1; i <= game.logLength; ++i) {
        GameLogEntry& entry = game.log[i];
        if (!sideCodeInRange(entry.capturedSide)) return false;
        entry.capturedSide = sideOfCode(entry.capturedSide);
    }
    // Every ply must be one that led to the board, so that take-back can go all the way back
    // to the start of the game without meeting a board the game cannot hold.
    LoggedBoard earlier = game.board;
    for (int i = game.logLength; i >= 1; --i) {
        if (!retractLoggedPly(earlier, game.log, i)) return false;
    }
    return true;
}

namespace {

// The boards of a loaded game: before each ply of its log, and after the last.
LoggedBoard loadedBoards[gameLogCapacity];

void placeLoggedBoard(const LoggedBoard& board) {
    for (int q = 0; q < 64; ++q) {
        squarePiece[q] = board.piece[q];
        squareSide[q] = board.side[q];
        squareMoves[q] = board.moves[q];
    }
    rebuildBoardState();
}

// The generated move of side that is ply n of the log, from the board before it to the one
// after it (the piece a pawn became included); false when there is none, it is not legal or
// it would take a king.
bool findLoggedMove(int side, const GameLogEntry* log, int n, MoveNode& found) {
    const int from = moveWordFrom(log[n].move), to = moveWordTo(log[n].move);
    const LoggedBoard& after = loadedBoards[n];
    constexpr int listPly = 2;
    MoveList(side, listPly);
    for (int i = plyFirstNode[listPly]; i < plyFirstNode[listPly + 1]; ++i) {
        const MoveNode& node = moveTree[i];
        if (node.from != from || node.to != to) continue;
        if ((node.flags & promoteFlag) && (node.flags & 7) != after.piece[to]) continue;
        found = node;
        return squarePiece[to] != king && !leavesKingAttacked(side, found);
    }
    return false;
}

// Plays the loaded log again from the board it began on, so that the game record holds the
// whole game in standard notation. Leaves the board where it began when a ply cannot be
// played; returns whether all were.
bool replayLoadedLog(const SavedGame& game) {
    const int n = game.logLength;
    loadedBoards[n] = game.board;
    for (int i = n; i >= 1; --i) {
        loadedBoards[i - 1] = loadedBoards[i];
        if (!retractLoggedPly(loadedBoards[i - 1], game.log, i)) return false;
    }
    placeLoggedBoard(loadedBoards[0]);
    hasCastled[white] = hasCastled[black] = 0;
    enPassantSquare = -1;
    gameLogLength = 0;
    // The computer's moves are those it searched, and its book moves: the unsearched moves of
    // a side it searched for.
    bool searchedFor[3] = {false, false, false};
    for (int i = 1; i <= n; ++i) {
        const int side = loadedBoards[i - 1].side[moveWordFrom(game.log[i].move)];
        if (game.log[i].nodes > 0) searchedFor[side] = true;
    }
    const int first = moveWordFrom(game.log[1].move);
    startGameRecord(n > 0 && first < 64 ? loadedBoards[0].side[first] : opponent);
    for (int i = 1; i <= n; ++i) {
        const int side = loadedBoards[i - 1].side[moveWordFrom(game.log[i].move)];
        MoveNode move{};
        if (side == neutral || !findLoggedMove(side, game.log, i, move)) return false;
        recordGameMove(side, move, searchedFor[side]);
        UndoValues undo;
        int16_t change;
        applyMove(side, move, undo, change);
        if (std::memcmp(squarePiece, loadedBoards[i].piece, sizeof squarePiece) != 0 ||
            std::memcmp(squareSide, loadedBoards[i].side, sizeof squareSide) != 0)
            return false;
    }
    return true;
}

// Starts the game record of a loaded game: from the position its log began with, all its
// moves after; or, where the log cannot be played again, from the loaded position with the
// halfmove clock and the move number the log gives it, the human to move.
void recordLoadedGame(const SavedGame& game) {
    int16_t repetitionsLoaded[2][256];
    std::memcpy(repetitionsLoaded, repetitionCount, sizeof repetitionCount);
    const int16_t lastToLoaded = lastToSquare;
    const bool replayed = replayLoadedLog(game);
    // The replay leaves nothing of the loaded game changed.
    std::memcpy(repetitionCount, repetitionsLoaded, sizeof repetitionCount);
    lastToSquare = lastToLoaded;
    hasCastled[white] = game.hasCastled[white];
    hasCastled[black] = game.hasCastled[black];
    placeLoggedBoard(game.board);
    for (int i = 1; i <= game.logLength; ++i) gameLog[i] = game.log[i];
    gameLogLength = game.logLength;
    if (!replayed) {
        const int halfmoves = std::max(gameLogLength - lastIrreversiblePly, 0);
        startGameRecord(opponent, halfmoves, gameLogLength / 2 + 1);
    }
}

}  // namespace

void commitSavedGame(const SavedGame& game) {
    computer = int16_t(game.computer - 1);
    opponent = int16_t(game.opponent - 1);
    lastIrreversiblePly = game.lastIrreversiblePly;
    hasCastled[white] = game.hasCastled[white];
    hasCastled[black] = game.hasCastled[black];
    gameClock.enabled = game.clockEnabled;
    gameClock.operatorTime = game.operatorTime;
    for (int side = white; side <= black; ++side) {
        gameClock.secondsLeft[side] = game.secondsLeft[side];
        gameClock.movesLeft[side] = game.movesLeft[side];
    }
    for (int q = 0; q < 64; ++q) {
        squarePiece[q] = game.board.piece[q];
        squareSide[q] = game.board.side[q];
        squareMoves[q] = game.board.moves[q];
    }
    for (int i = 1; i <= game.logLength; ++i) gameLog[i] = game.log[i];
    gameLogLength = game.logLength;
    if (gameClock.secondsLeft[white] > 0) gameClock.enabled = 1;
    rebuildBoardState();
    iterationDepth = 0;
    // The loaded game is played on, even after a game that was over.
    playFlags.gameOver = 0;
    recordLoadedGame(game);
}

bool loadGameFromFile(FILE* file) {
    static SavedGame game;
    game = SavedGame{};
    bool sound = parseSavedGame(file, game) && checkSavedGame(game);
    if (sound) commitSavedGame(game);
    return sound;
}

void readSaveFile() {
    char path[pathSize];
    if (!askFileName(path, "Loading ", "Load failed")) return;
    FILE* file = isLink(path) ? nullptr : openRegularFile(path);
    if (file == nullptr) {
        putMessage("Load failed");
        return;
    }
    bool loaded = loadGameFromFile(file);
    std::fclose(file);
    if (!loaded) {
        putMessage("Load failed");
        return;
    }
    putMessage("Load done.  Press <Ret>");
    discardTypedAhead();
    readKey();
    // The human is to move in the loaded game; nothing of the game before stays shown.
    clockSide = opponent;
    forgetMoveReports();
    redrawScreen();
}

// ---------------------------------------------------------------- the listing

bool writeListingText(FILE* file) {
    bool ok = std::fputs("\n", file) >= 0;
    ok = ok && std::fputs(
                   "       score  depth   nodes  time         "
                   "       score  depth   nodes  time\n",
                   file) >= 0;
    for (int i = 1; ok && i <= gameLogLength && i < gameLogCapacity; ++i) {
        const GameLogEntry& entry = gameLog[i];
        moveText(moveWordFrom(entry.move), moveWordTo(entry.move), 0);
        ok = std::fputs(i % 2 == 1 ? "\n" : "         ", file) >= 0 &&
             std::fprintf(file, "%5s  %5d     %2d %7ld %5d", moveStrings[0], entry.score,
                          entry.depth, long(entry.nodes), entry.time) > 0;
    }
    ok = ok && std::fputs("\n\n", file) >= 0;
    return ok && std::fflush(file) == 0 && !std::ferror(file);
}

namespace {

// The game in PGN beside the listing; only a failure is reported.
void writeGameRecordFile() {
    char path[pathSize], text[40];
    Replacement out;
    const bool replaced = homeFilePath(path, pathSize, recordName) && openReplacement(path, out) &&
                          finishReplacement(out, writePgnText(out.file));
    if (!replaced) putMessage(shownName(text, sizeof text, "Cannot write %s/chess.pgn"));
}

}  // namespace

void writeListing() {
    char path[pathSize], text[40];
    Replacement out;
    if (!homeFilePath(path, pathSize, listingName) || !openReplacement(path, out)) {
        putMessage(shownName(text, sizeof text, "Cannot write %s/chess.lst"));
        return;
    }
    putMessage(shownName(text, sizeof text, "Writing %s/chess.lst"));
    const bool replaced = finishReplacement(out, writeListingText(out.file));
    putMessage(shownName(text, sizeof text,
                         replaced ? "%s/chess.lst written" : "Cannot write %s/chess.lst"));
    writeGameRecordFile();
}
