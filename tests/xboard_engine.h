// Drives a real protocol program (pawnlore-xboard, pawnlore-uci) through pipes, as
// a GUI does: lines out, lines in with a timeout. Also a board of the test's own,
// to check the engine's moves with the program's move generator.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "board/board.h"
#include "engine/engine.h"
#include "game/game.h"

// Monotonic time, so a change of the wall clock in the middle of a test can neither stretch nor
// cut a timeout. Fractions are dropped: 2 s and 345678901 ns give 2345.
inline long long testClockMs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000LL + t.tv_nsec / 1000000LL;
}

class EngineProcess {
   public:
    // Starts the program with HOME and the working folder set to folder.
    explicit EngineProcess(const std::string& folder, const char* program = PAWNLORE_XBOARD) {
        // Index 0 of a pipe is its reading end and index 1 its writing end: in carries the
        // program's input, out its output. If a pipe cannot be made, pid_ and both descriptors
        // stay -1, which the other methods take as no program.
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            // The child must not keep the writing end of its own input, or it would never see the
            // end of that input after closeInput().
            close(in[1]);
            close(out[0]);
            setenv("HOME", folder.c_str(), 1);
            setenv("LC_ALL", "C", 1);
            // _exit leaves without flushing the stdio buffers copied from the test process or
            // running its exit handlers. The codes 126 and 127 reach the test through waitExit()
            // and tell a failed chdir from a failed exec.
            if (chdir(folder.c_str()) != 0) _exit(126);
            execl(program, program, static_cast<char*>(nullptr));
            _exit(127);
        }
        close(in[0]);
        // With the parent's copy of the writing end closed, read() can report the end of output
        // once the program is gone.
        close(out[1]);
        toEngine_ = in[1];
        fromEngine_ = out[0];
        // Writing to a program that has ended then makes write() fail, where the signal would kill
        // the whole test run.
        signal(SIGPIPE, SIG_IGN);
    }
    ~EngineProcess() {
        if (toEngine_ >= 0) close(toEngine_);
        // A process already reaped by waitExit() is left alone, since its pid may belong to
        // another process by now.
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (fromEngine_ >= 0) close(fromEngine_);
    }
    EngineProcess(const EngineProcess&) = delete;
    EngineProcess& operator=(const EngineProcess&) = delete;

    // Turns false only when waitExit() has reaped the process; a program that ended unnoticed
    // still counts as running.
    bool running() const { return pid_ > 0 && !exited_; }

    void send(const std::string& text) {
        std::string line = text + "\n";
        size_t done = 0;
        // A pipe may take only part of a line, so the rest is written in further rounds. After
        // closeInput() or a failed write the text is dropped silently, and the caller notices by
        // the missing answer.
        while (done < line.size() && toEngine_ >= 0) {
            ssize_t n = write(toEngine_, line.data() + done, line.size() - done);
            if (n <= 0) break;
            done += size_t(n);
        }
    }

    // The next line, or nothing when none comes within timeoutMs (or the output ended).
    std::optional<std::string> readLine(long long timeoutMs) {
        const long long end = testClockMs() + timeoutMs;
        for (;;) {
            // Lines already buffered come first, even when the timeout is zero or negative; one
            // read may have brought several.
            size_t newline = pending_.find('\n');
            if (newline != std::string::npos) {
                std::string line = pending_.substr(0, newline);
                pending_.erase(0, newline + 1);
                all_ += line + "\n";
                return line;
            }
            long long left = end - testClockMs();
            if (left <= 0 || fromEngine_ < 0) return std::nullopt;
            pollfd fd{fromEngine_, POLLIN, 0};
            // A timeout or an interrupted poll goes back to the top, where the deadline decides.
            if (poll(&fd, 1, int(left)) <= 0) continue;
            char buffer[4096];
            ssize_t n = read(fromEngine_, buffer, sizeof buffer);
            // End of output or a read error. A last piece without a newline stays in pending_ and
            // reaches neither the caller nor the transcript.
            if (n <= 0) {
                close(fromEngine_);
                fromEngine_ = -1;
                return std::nullopt;
            }
            pending_.append(buffer, size_t(n));
        }
    }

    // Reads lines until one begins with prefix; the lines before it go to skipped.
    std::optional<std::string> waitFor(const std::string& prefix, long long timeoutMs,
                                       std::vector<std::string>* skipped = nullptr) {
        // One deadline covers all the lines together, so a program that keeps talking cannot
        // extend the wait. On failure, skipped still holds what was read.
        const long long end = testClockMs() + timeoutMs;
        for (;;) {
            auto line = readLine(end - testClockMs());
            if (!line) return std::nullopt;
            if (line->rfind(prefix, 0) == 0) return line;
            if (skipped) skipped->push_back(*line);
        }
    }

    // Sends the commands and a ping; returns every line before the pong, or
    // {"<no pong>"} when it does not come in time.
    std::vector<std::string> exchange(const std::vector<std::string>& commands,
                                      long long timeoutMs = 30000) {
        for (const std::string& c : commands) send(c);
        const std::string ping = std::to_string(++pings_);
        send("ping " + ping);
        std::vector<std::string> lines;
        auto pong = waitFor("pong " + ping, timeoutMs, &lines);
        // waitFor() compares prefixes only, so waiting for "pong 1" would also accept "pong 12";
        // the full comparison rules that out.
        if (!pong || *pong != "pong " + ping) lines.push_back("<no pong>");
        return lines;
    }

    // Waits for the process to end; its exit status, or -1 when it had to be killed.
    int waitExit(long long timeoutMs) {
        const long long end = testClockMs() + timeoutMs;
        while (testClockMs() < end) {
            int status = 0;
            // Polls every 5 ms without blocking. Running out of time leaves exited_ false, so the
            // destructor still kills and reaps the process.
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            usleep(5000);
        }
        return -1;
    }

    void closeInput() {
        if (toEngine_ >= 0) close(toEngine_);
        // The -1 turns later sends into no-ops and keeps the destructor from closing the
        // descriptor twice.
        toEngine_ = -1;
    }

    // Everything read so far.
    const std::string& transcript() const { return all_; }

   private:
    pid_t pid_ = -1;
    int toEngine_ = -1;
    int fromEngine_ = -1;
    bool exited_ = false;
    int pings_ = 0;
    std::string pending_;
    std::string all_;
};

using XboardEngine = EngineProcess;

// A board of the test's own, on the program's board code.
class TestBoard {
   public:
    // The pieces stand in the program's global tables, while the object holds just the side to
    // move, the move count and the history. A second TestBoard therefore overwrites the position
    // of the first; use one at a time. The start-up work runs once per process, ahead of the first
    // setUp().
    TestBoard() {
        static bool tablesBuilt = false;
        if (!tablesBuilt) {
            startEngine(EngineFiles::none);
            fillPositionCodes();
            tablesBuilt = true;
        }
        setUp("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    }
    bool setUp(const std::string& fen) {
        int side = 0;
        if (!loadFen(fen.c_str(), side)) return false;
        side_ = side;
        gameLogLength = 0;
        // Counting starts at zero whatever the FEN's own halfmove field says.
        halfmoves_ = 0;
        history_.clear();
        history_.push_back(key());
        return true;
    }
    int side() const { return side_; }
    int halfmoves() const { return halfmoves_; }

    std::vector<std::string> legalMoves() {
        std::vector<std::string> names;
        for (const MoveNode& node : legalNodes()) names.push_back(name(node));
        return names;
    }
    bool isLegal(const std::string& move) {
        for (const std::string& m : legalMoves())
            if (m == move) return true;
        return false;
    }
    // Plays a legal move given in coordinate form; false when it is none.
    bool play(const std::string& move) {
        for (const MoveNode& node : legalNodes()) {
            if (name(node) != move) continue;
            // Must be read before applyMove(), which changes the board under node.from.
            bool resets = squarePiece[node.from] == pawn || (node.flags & captureFlag);
            UndoValues undo;
            int16_t change;
            applyMove(side_, node, undo, change);
            if (gameLogLength > 400) gameLogLength = 0;
            side_ = opposingSide[side_];
            halfmoves_ = resets ? 0 : halfmoves_ + 1;
            // No position from before a pawn move or a capture can come back, so the older keys
            // are useless for counting repetitions.
            if (resets) history_.clear();
            // Taken after side_ has changed, because the key includes the side to move.
            history_.push_back(key());
            return true;
        }
        return false;
    }
    bool inCheck() { return squareAttacked(pieceRoster[side_][0], opposingSide[side_]) != 0; }
    bool checkmated() { return legalNodes().empty() && inCheck(); }
    bool stalemated() { return legalNodes().empty() && !inCheck(); }
    // The current position counts itself, so the result is at least 1. From the start position,
    // g1f3 g8f6 f3g1 f6g8 played twice gives 3.
    int occurrences() {
        int n = 0;
        for (const std::string& k : history_)
            if (k == history_.back()) ++n;
        return n;
    }

   private:
    // Generates the moves into the ply 1 stretch of moveTree, then tries each on the real board
    // and keeps those that leave the mover's king unattacked. The board is taken back after each
    // trial.
    std::vector<MoveNode> legalNodes() {
        const int16_t passant = enPassantSquare;
        plyFirstNode[1] = 0;
        MoveList(side_, 1);
        std::vector<MoveNode> nodes;
        for (int i = plyFirstNode[1]; i < plyFirstNode[2]; ++i) {
            MoveNode node = moveTree[i];
            UndoValues undo;
            int16_t change;
            applyMove(side_, node, undo, change);
            bool legal = !squareAttacked(pieceRoster[side_][0], opposingSide[side_]);
            retractMove(side_, node, undo);
            // Put back by hand after each trial, so the next candidate and the caller find the en
            // passant square as it was.
            enPassantSquare = passant;
            if (legal) nodes.push_back(node);
        }
        return nodes;
    }
    static std::string name(const MoveNode& node) {
        // The low three bits of a square are the file and the rest the rank: 12 gives 12 & 7 = 4,
        // 'e', and 12 >> 3 = 1, '2', so "e2". For a promotion the kind indexes the letters, where
        // 5 is 'q'.
        std::string text{char('a' + (node.from & 7)), char('1' + (node.from >> 3)),
                         char('a' + (node.to & 7)), char('1' + (node.to >> 3))};
        if (node.flags & promoteFlag) text += " pnbrqk"[node.flags & promoteKindMask];
        return text;
    }
    std::string key() const {
        // The raw bytes of both board tables plus the side to move, so equal placements with
        // different sides to move stay distinct.
        std::string k(reinterpret_cast<const char*>(squarePiece), sizeof squarePiece);
        k.append(reinterpret_cast<const char*>(squareSide), sizeof squareSide);
        k += char('0' + side_);
        return k;
    }
    int side_ = 0;
    int halfmoves_ = 0;
    std::vector<std::string> history_;
};
