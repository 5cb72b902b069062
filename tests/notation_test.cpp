// Move texts and the recognition of typed moves: the accepted and rejected
// forms, castling, promotions, ambiguity, moves into check and what a typed
// move of the game records.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "board/board.h"
#include "console_capture.h"
#include "engine/engine.h"
#include "game/game.h"
#include "search/search.h"

namespace {

// Checks how moves are written as text and how typed moves are read, against the program's global
// board, game log and clock. The fixture resets that shared state before each test. setUp then
// loads a position and makes the side to move the human, and parse plays a typed text and keeps
// what was printed. Accepted moves are judged by the move word, the board and the log, while
// refused ones are judged by comparing snapshots taken before and after. An accepted move stays on
// the board, so a case that needs the same position again must call setUp again.
constexpr const char* startFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Everything a typed move may change, to show that a refused move changed nothing.
struct Snapshot {
    // Repetition counts and the entries of the game log are not part of the snapshot, so the tests
    // that care about them check them separately.
    int16_t piece[64], side[64], moves[64];
    uint32_t key, check;
    int16_t logLength, enPassant, material[2];
    int32_t secondsLeft[2], start;
    int16_t movesLeft[2];
    // A new field has to be added here and in snapshot() as well as in the struct, or a change in
    // it would go unnoticed.
    bool operator==(const Snapshot& o) const {
        return std::memcmp(piece, o.piece, sizeof piece) == 0 &&
               std::memcmp(side, o.side, sizeof side) == 0 &&
               std::memcmp(moves, o.moves, sizeof moves) == 0 && key == o.key && check == o.check &&
               logLength == o.logLength && enPassant == o.enPassant &&
               material[0] == o.material[0] && material[1] == o.material[1] &&
               secondsLeft[0] == o.secondsLeft[0] && secondsLeft[1] == o.secondsLeft[1] &&
               movesLeft[0] == o.movesLeft[0] && movesLeft[1] == o.movesLeft[1] && start == o.start;
    }
};

Snapshot snapshot() {
    Snapshot s{};
    // The sizes come from the snapshot's own arrays, so the board arrays must keep 64 elements of
    // 16 bits for the bytes to match up.
    std::memcpy(s.piece, squarePiece, sizeof s.piece);
    std::memcpy(s.side, squareSide, sizeof s.side);
    std::memcpy(s.moves, squareMoves, sizeof s.moves);
    s.key = positionKey;
    s.check = positionCheck;
    s.logLength = gameLogLength;
    s.enPassant = enPassantSquare;
    s.material[0] = material[0];
    s.material[1] = material[1];
    for (int side = 0; side < 2; ++side) {
        s.secondsLeft[side] = gameClock.secondsLeft[side];
        s.movesLeft[side] = gameClock.movesLeft[side];
    }
    s.start = clockStart;
    return s;
}

// SetUp, called by the test framework, resets the global state, while setUp, called by the tests
// themselves, loads a position. The names differ only in one capital letter.
class NotationTest : public ::testing::Test {
   protected:
    // Runs once for the whole suite. What a single test may alter is reset in SetUp instead.
    static void SetUpTestSuite() {
        startEngine(EngineFiles::none);
        fillPositionCodes();
    }
    void SetUp() override {
        for (auto& row : historyTable)
            for (auto& col : row)
                for (auto& h : col) h = 0;
        preferredMove = 0;
        for (int p = 0; p < maxPly; ++p) mateKiller[p] = killer1[p] = killer2[p] = killer3[p] = 0;
        lastToSquare = -1;
        // The moves of ply 1 lie in the move tree between these two indexes, so equal values mean
        // an empty list.
        plyFirstNode[1] = plyFirstNode[2] = 0;
        playFlags = PlayFlags{};
        gameClock = GameClock{};
        // Known starting values for both sides, from which the tests work out their figures: a
        // move that takes 12 seconds must leave 288 seconds and 59 moves.
        gameClock.secondsLeft[0] = gameClock.secondsLeft[1] = 300;
        gameClock.movesLeft[0] = gameClock.movesLeft[1] = 60;
        // The fake time equals clockStart below, so no time has passed until a test moves fakeNow
        // forward.
        fakeNow = 1000;
        setTimeOfDaySource(fakeTimeOfDay);
        clockStart = 1000;
        lastSecondsElapsed = 0;
    }
    // The time source is global, so the fake one must not stay in place after the test.
    void TearDown() override { setTimeOfDaySource(nullptr); }

    // The side to move in the FEN becomes the opponent, which is the human whose moves are typed.
    // A failed ASSERT here leaves only this function, so the calling test would carry on with
    // whatever is on the board.
    void setUp(const char* fen) {
        int side = -1;
        const char* error = nullptr;
        ASSERT_TRUE(loadFen(fen, side, &error)) << fen << ": " << (error ? error : "");
        opponent = int16_t(side);
        computer = opposingSide[side];
        hasCastled[0] = hasCastled[1] = 0;
        // With an empty log the next move becomes ply 1, which is why the tests look for it in
        // gameLog[1].
        gameLogLength = 0;
        lastIrreversiblePly = 1;
    }

    // Parses in mode 0, returning the result; the output goes to lastOutput.
    int parse(const char* text, int16_t& word) {
        // The result is taken out through the lambda, because captureOutput itself returns the
        // printed text.
        int result = 0;
        lastOutput = captureOutput([&] { result = playTypedMove(text, playMode, word); });
        return result;
    }
    std::string lastOutput;
};

// The texts are the coordinate form, the short form, and then the forms that name the rank or file
// of the from-square. Castling and pawn moves fill the later places differently, and a pawn move
// leaves the fourth empty.
struct TextCase {
    const char* fen;
    const char* from;
    const char* to;
    int flags;
    const char* texts[4];
};

TEST_F(NotationTest, MoveTextGivesTheFourForms) {
    // The flags are given by hand because moveText is called directly, without a move list. For a
    // promotion the new piece is combined into the same number, as in promoteFlag | queen.
    const TextCase cases[] = {
        {startFen, "e2", "e4", 0, {"e2e4", "e4", "e4", ""}},
        {startFen, "g1", "f3", 0, {"g1f3", "Nf3", "N1f3", "Ngf3"}},
        {startFen, "e4", "e5", 0, {"e4e5", " e5", " 4e5", " ee5"}},  // empty from-square
        {"4k3/8/8/3n4/4P3/8/8/4K3 w - - 0 1", "e4", "d5", captureFlag, {"e4d5", "ed", "ed5", ""}},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1",
         "e1",
         "g1",
         castleFlag,
         {"e1g1", "o-o", "O-O", "Keg1"}},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1",
         "e1",
         "c1",
         castleFlag,
         {"e1c1", "o-o-o", "O-O-O", "Kec1"}},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1",
         "e8",
         "g8",
         castleFlag,
         {"e8g8", "o-o", "O-O", "Keg8"}},
        {"7k/4P3/8/8/8/8/8/K7 w - - 0 1",
         "e7",
         "e8",
         promoteFlag | queen,
         {"e7e8q", "e8q", "e8q", ""}},
        {"4r2k/3P4/8/8/8/8/8/K7 w - - 0 1",
         "d7",
         "e8",
         promoteFlag | captureFlag | knight,
         {"d7e8n", "den", "de8n", ""}},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1",
         "e5",
         "d6",
         captureFlag | enPassantFlag,
         {"e5d6", "ed", "ed6", ""}},
    };
    for (const TextCase& c : cases) {
        // The piece letter depends on what stands on the from-square, so the position has to be
        // loaded first. With e4 empty, the letter's place holds a blank, as in " e5".
        setUp(c.fen);
        moveText(squareOf(c.from), squareOf(c.to), c.flags);
        for (int i = 0; i < 4; ++i)
            EXPECT_STREQ(moveStrings[i], c.texts[i]) << c.from << c.to << " text " << i;
    }
}

TEST_F(NotationTest, MoveTextOfNoMoveIsEmpty) {
    setUp(startFen);
    // Fills the texts first, so that the next call has something to clear.
    moveText(squareOf("g1"), squareOf("f3"), 0);
    moveText(0, 0, 0);
    for (const auto& text : moveStrings) EXPECT_STREQ(text, "");
    // A move word that names no square (such as a stray hint) gives no text either.
    moveText(-1, 70, 0);
    for (const auto& text : moveStrings) EXPECT_STREQ(text, "");
}

// When from is nullptr the text must be refused, and to is not looked at.
struct ParseCase {
    const char* fen;
    const char* typed;
    const char* from;  // nullptr: the word is no move
    const char* to;
};

TEST_F(NotationTest, TypedFormsAcceptedAndRejected) {
    // Both white pawns attack d5, so the file letter decides which one takes: "cd" is c4d5 and
    // "ed" is e4d5. A bare "d5" is refused, since neither pawn can step there.
    const char* pawns = "4k3/8/8/3n4/2P1P3/8/8/4K3 w - - 0 1";
    const char* castling = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";
    const char* blackCastling = "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1";
    const char* promotion = "7k/4P3/8/8/8/8/8/K7 w - - 0 1";
    // The pawn on d7 can step to d8 or take on e8. Both are promotions, so "de8" without a piece
    // letter is refused although the squares are clear.
    const char* capturePromotion = "4r2k/3P4/8/8/8/8/8/K7 w - - 0 1";
    const char* enPassant = "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1";
    const ParseCase cases[] = {
        {startFen, "e4", "e2", "e4"},
        {startFen, "e2e4", "e2", "e4"},
        {startFen, "Nf3", "g1", "f3"},
        {startFen, "g1f3", "g1", "f3"},
        {startFen, "N1f3", "g1", "f3"},
        {startFen, "Ngf3", "g1", "f3"},
        {startFen, "nf3", nullptr, nullptr},
        {startFen, "E4", nullptr, nullptr},
        {startFen, "e2-e4", nullptr, nullptr},
        {startFen, "Ng1f3", nullptr, nullptr},
        {startFen, "e5", nullptr, nullptr},
        {startFen, "", nullptr, nullptr},
        {pawns, "cd", "c4", "d5"},
        {pawns, "ed", "e4", "d5"},
        {pawns, "cd5", "c4", "d5"},
        {pawns, "ed5", "e4", "d5"},
        {pawns, "c4d5", "c4", "d5"},
        {pawns, "e4d5", "e4", "d5"},
        {pawns, "d5", nullptr, nullptr},
        {castling, "o-o", "e1", "g1"},
        {castling, "O-O", "e1", "g1"},
        {castling, "e1g1", "e1", "g1"},
        {castling, "Keg1", "e1", "g1"},
        {castling, "o-o-o", "e1", "c1"},
        {castling, "O-O-O", "e1", "c1"},
        {castling, "e1c1", "e1", "c1"},
        {castling, "Kec1", "e1", "c1"},
        {castling, "0-0", nullptr, nullptr},
        {castling, "0-0-0", nullptr, nullptr},
        {castling, "Kg1", nullptr, nullptr},  // the short form of castling is "o-o"
        {blackCastling, "o-o", "e8", "g8"},
        {blackCastling, "O-O-O", "e8", "c8"},
        {promotion, "e7e8q", "e7", "e8"},
        {promotion, "e8q", "e7", "e8"},
        {promotion, "e7e8n", "e7", "e8"},
        {promotion, "e8r", "e7", "e8"},
        {promotion, "e7e8", nullptr, nullptr},
        {promotion, "e7e8Q", nullptr, nullptr},
        {promotion, "e8", nullptr, nullptr},
        {promotion, "e8=Q", nullptr, nullptr},
        {capturePromotion, "d7e8n", "d7", "e8"},
        {capturePromotion, "den", "d7", "e8"},
        {capturePromotion, "de8n", "d7", "e8"},
        {capturePromotion, "d8q", "d7", "d8"},
        {capturePromotion, "de8", nullptr, nullptr},
        {capturePromotion, "de", nullptr, nullptr},
        {enPassant, "ed", "e5", "d6"},
        {enPassant, "ed6", "e5", "d6"},
        {enPassant, "e5d6", "e5", "d6"},
    };
    for (const ParseCase& c : cases) {
        setUp(c.fen);
        const Snapshot before = snapshot();
        // Starts at -1 so that a zero afterwards shows that the refusal wrote it.
        int16_t word = -1;
        const int result = parse(c.typed, word);
        if (c.from == nullptr) {
            EXPECT_EQ(result, 0) << c.fen << " " << c.typed;
            EXPECT_EQ(word, 0) << c.typed;
            EXPECT_TRUE(snapshot() == before) << c.typed;
            // Matching nothing is silent: the word may still be a command.
            EXPECT_EQ(lastOutput, "") << c.typed;
        } else {
            const int from = squareOf(c.from), to = squareOf(c.to);
            EXPECT_EQ(result, 1) << c.fen << " " << c.typed;
            EXPECT_EQ(word, moveWordOf(from, to)) << c.typed;
            EXPECT_EQ(gameLogLength, 1) << c.typed;
            // The roles are not swapped by a typed move, so the piece that has just arrived still
            // belongs to opponent.
            EXPECT_EQ(squareSide[to], opponent) << c.typed;
            EXPECT_EQ(squarePiece[from], noPiece) << c.typed;
            // "Move!" occurs in both "Ambiguous Move!" and "Illegal Move!!", so one search rules
            // out both messages.
            EXPECT_EQ(lastOutput.find("Move!"), std::string::npos) << c.typed;
        }
    }
}

TEST_F(NotationTest, CastlingMovesTheRookAndPromotionMakesThePiece) {
    struct Case {
        const char* fen;
        const char* typed;
        // For castling this is the square where the rook must land, not the king's: f1 after
        // "o-o", d1 after "Kec1".
        const char* square;
        int16_t piece;
    };
    const Case cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "o-o", "f1", rook},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "Kec1", "d1", rook},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "O-O", "f8", rook},
        {"7k/4P3/8/8/8/8/8/K7 w - - 0 1", "e8q", "e8", queen},
        {"7k/4P3/8/8/8/8/8/K7 w - - 0 1", "e7e8n", "e8", knight},
        {"4r2k/3P4/8/8/8/8/8/K7 w - - 0 1", "den", "e8", knight},
        {"4r2k/3P4/8/8/8/8/8/K7 w - - 0 1", "de8b", "e8", bishop},
    };
    for (const Case& c : cases) {
        setUp(c.fen);
        int16_t word;
        ASSERT_EQ(parse(c.typed, word), 1) << c.typed;
        EXPECT_EQ(squarePiece[squareOf(c.square)], c.piece) << c.typed;
        EXPECT_EQ(squareSide[squareOf(c.square)], opponent) << c.typed;
        // The coordinate text of the move played, without a promotion letter.
        EXPECT_EQ(std::strlen(moveStrings[0]), 4u) << c.typed;
    }
}

// The knights on b1 and f3 both reach d2. Either a file or a rank letter is enough to tell them
// apart, as they differ in both.
TEST_F(NotationTest, TwoKnightsForOneSquareAreAmbiguous) {
    const char* fen = "4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1";
    setUp(fen);
    const Snapshot before = snapshot();
    int16_t word = -1;
    EXPECT_EQ(parse("Nd2", word), 0);
    EXPECT_EQ(word, 0);
    // The whole output is compared, including the cursor position and the clearing of the line, so
    // any other printing would fail the test.
    EXPECT_EQ(lastOutput, at(46, 6) + "Ambiguous Move!" + clearLine);
    EXPECT_TRUE(snapshot() == before);
    const ParseCase accepted[] = {{fen, "Nbd2", "b1", "d2"},
                                  {fen, "N3d2", "f3", "d2"},
                                  {fen, "N1d2", "b1", "d2"},
                                  {fen, "Nfd2", "f3", "d2"},
                                  {fen, "f3d2", "f3", "d2"}};
    for (const ParseCase& c : accepted) {
        // The previous form was played on the board, so the two knights have to be put back.
        setUp(fen);
        ASSERT_EQ(parse(c.typed, word), 1) << c.typed;
        EXPECT_EQ(word, moveWordOf(squareOf(c.from), squareOf(c.to))) << c.typed;
    }
}

TEST_F(NotationTest, AmbiguityIsCountedBeforeThePinIsSeen) {
    // The knight on e2 is pinned by the rook on e8; Nc3 still fits both knights.
    const char* fen = "4r1k1/8/8/8/8/8/4N3/1N2K3 w - - 0 1";
    setUp(fen);
    int16_t word;
    EXPECT_EQ(parse("Nc3", word), 0);
    EXPECT_EQ(lastOutput, at(46, 6) + "Ambiguous Move!" + clearLine);
    EXPECT_EQ(parse("Nbc3", word), 1);
    // Nbc3 has been played and its knight now stands on c3, so the position is loaded again.
    setUp(fen);
    // The file letter leaves only the pinned knight. The text now fits a single move, and the
    // refusal comes from the exposed king instead of from ambiguity.
    EXPECT_EQ(parse("Nec3", word), 0);
    EXPECT_EQ(lastOutput, at(46, 6) + "Illegal Move!!" + clearLine);
}

TEST_F(NotationTest, MoveIntoCheckIsRetractedAndChangesNothing) {
    setUp("4k3/8/8/8/8/8/3r4/4K3 w - - 0 1");
    // Marks the current position as having occurred once. The entry is chosen by side and by the
    // low byte of the key, and it must still be 1 after all the refusals.
    repetitionCount[white][positionKey & 0xFF] = 1;
    const Snapshot before = snapshot();
    // Lets 17 seconds pass, so a refused move that was wrongly charged would show as 283 seconds
    // instead of 300.
    fakeNow = 1017;
    // The rook on d2 covers f2 and e2 along its rank and d1 along its file. The last two texts are
    // the same move in two forms.
    for (const char* typed : {"Kf2", "Ke2", "Kd1", "e1d1"}) {
        int16_t word = -1;
        EXPECT_EQ(parse(typed, word), 0) << typed;
        EXPECT_EQ(word, 0) << typed;
        EXPECT_EQ(lastOutput, at(46, 6) + "Illegal Move!!" + clearLine) << typed;
        EXPECT_TRUE(snapshot() == before) << typed;
    }
    EXPECT_EQ(repetitionCount[white][positionKey & 0xFF], 1);
    int16_t word;
    EXPECT_EQ(parse("Kxd2", word), 0);  // no such form
    EXPECT_EQ(parse("Kd2", word), 1);   // taking the rook is legal
}

TEST_F(NotationTest, RefusedMoveKeepsTheEnPassantRight) {
    setUp("4k3/8/8/3pP3/8/8/3r4/4K3 w - d6 0 1");
    int16_t word;
    EXPECT_EQ(parse("Kd1", word), 0);
    EXPECT_EQ(lastOutput, at(46, 6) + "Illegal Move!!" + clearLine);
    // Square 43 is d6, counting from a1 as 0: five full ranks of eight, plus 3 for the d-file. Had
    // the refused king move cleared it, ed6 below would find no capture.
    EXPECT_EQ(enPassantSquare, 43);
    EXPECT_EQ(parse("ed6", word), 1);
    // The captured pawn stood one rank below the target square, 43 - 8 = 35.
    EXPECT_EQ(squarePiece[35], noPiece);  // the pawn on d5 is taken
}

TEST_F(NotationTest, AKingIsNeverTaken) {
    // A set-up position whose other side is in check already: the human may not take the king.
    setUp("K7/8/8/8/8/8/8/r3k3 w - - 0 1");
    // setUp made White the human because the FEN has White to move. The roles are exchanged by
    // hand so that Black's rook can be typed up the open a-file to the king on a8.
    opponent = black;
    computer = white;
    const Snapshot before = snapshot();
    int16_t word;
    EXPECT_EQ(parse("a1a8", word), 0);
    EXPECT_EQ(lastOutput, at(46, 6) + "Illegal Move!!" + clearLine);
    EXPECT_TRUE(snapshot() == before);
}

TEST_F(NotationTest, TypedMoveIsShownLoggedAndChargedToTheHuman) {
    setUp(startFen);
    // Stale numbers go into the slot that the first move will use, to show that the move
    // overwrites them.
    gameLog[1] = GameLogEntry{0, 55, 7, 3, 0, 0, 12345};
    fakeNow = 1012;
    int16_t word;
    ASSERT_EQ(parse("e4", word), 1);
    // The from-square is in the high byte and the to-square in the low one: e2 is 12 or 0x0C, and
    // e4 is 28 or 0x1C.
    EXPECT_EQ(word, 0x0C1C);
    EXPECT_STREQ(moveStrings[0], "e2e4");
    // The two squares of the move are redrawn first.
    EXPECT_EQ(lastOutput.rfind(at(26, 17) + "\033[1m \033[0m" + at(26, 13) + "\033[1mP\033[0m", 0),
              0u)
        << lastOutput;
    const GameLogEntry& entry = gameLog[1];
    EXPECT_EQ(entry.move, 0x0C1C);
    EXPECT_EQ(entry.score, 0);
    EXPECT_EQ(entry.depth, 0);
    EXPECT_EQ(entry.nodes, 0);
    // The time spent is fakeNow less clockStart, 1012 - 1000 = 12, and the same 12 seconds come
    // off White's 300.
    EXPECT_EQ(entry.time, 12);
    EXPECT_EQ(gameClock.secondsLeft[white], 288);
    EXPECT_EQ(gameClock.movesLeft[white], 59);
    EXPECT_EQ(gameClock.secondsLeft[black], 300);
    EXPECT_EQ(clockStart, 1012);  // the clock restarts for the other side
    EXPECT_EQ(lastIrreversiblePly, 1);
}

TEST_F(NotationTest, OnlyIrreversibleMovesRestartTheRepetitionCount) {
    struct Case {
        const char* fen;
        const char* typed;
        bool irreversible;
    };
    // Pawn moves, captures and castling are expected to restart the count. A quiet rook move is
    // not, even when it leaves the home square from which it could have castled.
    const Case cases[] = {
        {startFen, "Nf3", false},
        {startFen, "a3", true},
        {"4k3/8/8/3n4/2P1P3/8/8/4K3 w - - 0 1", "ed", true},
        {"4k3/8/8/3n4/2P1P3/8/8/R3K3 w Q - 0 1", "Ra5", false},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "o-o", true},
        {"4k3/8/8/8/8/8/3r4/R3K3 w - - 0 1", "Kd2", true},
    };
    for (const Case& c : cases) {
        setUp(c.fen);
        // With six plies logged the typed move becomes ply 7, the value expected when it is
        // irreversible. Otherwise lastIrreversiblePly stays at 2.
        gameLogLength = 6;
        lastIrreversiblePly = 2;
        // An arbitrary entry that stands for the whole table: an irreversible move must clear it,
        // a reversible one must leave it alone.
        repetitionCount[black][17] = 2;
        int16_t word;
        ASSERT_EQ(parse(c.typed, word), 1) << c.typed;
        EXPECT_EQ(lastIrreversiblePly, c.irreversible ? 7 : 2) << c.typed;
        EXPECT_EQ(repetitionCount[black][17], c.irreversible ? 0 : 2) << c.typed;
    }
}

TEST_F(NotationTest, MakeOnlyAndRetractLeaveNoTrace) {
    setUp("rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2");
    gameLogLength = 2;
    const Snapshot before = snapshot();
    // With two plies logged the move falls on index 3. Known values are put there to show that
    // making a move in this mode does not write the log fields.
    const GameLogEntry logged = gameLog[3] = GameLogEntry{0, 1, 2, 3, 0, 0, 4};
    int16_t word = -1;
    int made = 0;
    std::string output = captureOutput([&] { made = playTypedMove("Nf3", makeMode, word); });
    EXPECT_EQ(made, 1);
    // The word stays 0 although the move was made, so in this mode only the return value tells
    // success.
    EXPECT_EQ(word, 0);
    EXPECT_EQ(output, "");
    EXPECT_EQ(squarePiece[squareOf("f3")], knight);
    EXPECT_EQ(gameLogLength, 3);
    EXPECT_EQ(gameLog[3].time, logged.time);  // no log fields and no clock
    EXPECT_EQ(gameClock.movesLeft[white], 60);
    // The text plays no part when retracting, and the result is 0 although a move is taken back.
    output = captureOutput([&] { made = playTypedMove("ignored", retractMode, word); });
    EXPECT_EQ(made, 0);
    EXPECT_EQ(output, "");
    enPassantSquare = before.enPassant;  // the command reader puts it back
    EXPECT_TRUE(snapshot() == before);
    // A second retract with nothing made leaves the board alone.
    playTypedMove("ignored", retractMode, word);
    EXPECT_TRUE(snapshot() == before);
}

TEST_F(NotationTest, FullLogRefusesTheMove) {
    setUp(startFen);
    // The length is also the index of the last entry, so the highest possible length is
    // gameLogCapacity - 1 and another move would fall outside the log.
    gameLogLength = gameLogCapacity - 1;
    const Snapshot before = snapshot();
    int16_t word;
    EXPECT_EQ(parse("e4", word), 0);
    EXPECT_EQ(lastOutput, at(46, 6) + "Game too long" + clearLine);
    EXPECT_TRUE(snapshot() == before);
    // One place is left: the move is accepted and brings the length to its highest value.
    gameLogLength = gameLogCapacity - 2;
    EXPECT_EQ(parse("e4", word), 1);
    EXPECT_EQ(gameLogLength, gameLogCapacity - 1);
}

TEST_F(NotationTest, BlackMovesWhenBlackIsTheHuman) {
    setUp("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
    int16_t word;
    EXPECT_EQ(parse("e4", word), 0);  // white's pawn already stands there
    EXPECT_EQ(parse("e5", word), 1);
    // By the same packing as above, e7 is 52 or 0x34 and e5 is 36 or 0x24, which gives 0x3424.
    EXPECT_EQ(word, moveWordOf(squareOf("e7"), squareOf("e5")));
    // Only the side that moved is charged: Black goes from 60 to 59 and White keeps 60.
    EXPECT_EQ(gameClock.movesLeft[black], 59);
    EXPECT_EQ(gameClock.movesLeft[white], 60);
}

}  // namespace
