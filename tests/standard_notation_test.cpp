// Moves as books and game files write them: typed at the prompt (Nxd4, exd5, e8=Q,
// 0-0, Qh5#), written for a game record, and the two together.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "board/board.h"
#include "book/book.h"
#include "console_capture.h"
#include "console_process.h"
#include "engine/engine.h"
#include "game/game.h"
#include "search/search.h"

namespace {

constexpr const char* startFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

TEST(NormaliseMoveWord, DropsSignsAndWritesCastlingAndPromotionInShortForm) {
    // The word is changed as text alone, with no board. Capture, check and comment signs go, zeros
    // become small o's while capital O's stay, and a promotion letter turns small only after a
    // square on the last rank: e8Q becomes e8q, but e5Q and e8K stay. A word made of nothing but x
    // becomes empty.
    const struct {
        const char* word;
        const char* normalised;
    } cases[] = {
        {"Nxd4", "Nd4"},
        {"exd5", "ed5"},
        {"bxc3", "bc3"},
        {"Bxc3", "Bc3"},
        {"Qxf7+", "Qf7"},
        {"Qh5#", "Qh5"},
        {"e8=Q", "e8q"},
        {"e8Q", "e8q"},
        {"exd8=N+", "ed8n"},
        {"e1=R", "e1r"},
        {"fxg1=B#", "fg1b"},
        {"0-0", "o-o"},
        {"0-0-0", "o-o-o"},
        {"O-O+", "O-O"},
        {"0-0+", "o-o"},
        {"O-O-O#", "O-O-O"},
        {"Nf3!?", "Nf3"},
        {"e4!!", "e4"},
        {"Rd1??", "Rd1"},
        {"Nbxd2", "Nbd2"},
        {"R1xa3", "R1a3"},
        {"Qh4xe1", "Qh4e1"},
        {"e7e8Q", "e7e8q"},
        {"e2xe4", "e2e4"},
        // Nothing to change, or nothing that is a promotion letter.
        {"Nf3", "Nf3"},
        {"Ng1f3", "Ng1f3"},
        {"e8K", "e8K"},
        {"Qe8", "Qe8"},
        {"e5Q", "e5Q"},
        {"0-0-0-0", "0-0-0-0"},
        {"00", "00"},
        {"e2-e4", "e2-e4"},
        {"x", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        char out[80];
        normaliseMoveWord(c.word, out, sizeof out);
        EXPECT_STREQ(out, c.normalised) << c.word;
    }
    // The result is cut to the room given.
    char small[4];
    // Four bytes hold three characters and the closing zero. Qxf7+ shrinks to Qf7 and just fits,
    // so the cut applies to the result and not to the word typed; exd8=Q would give ed8q and loses
    // its last letter.
    normaliseMoveWord("Qxf7+", small, sizeof small);
    EXPECT_STREQ(small, "Qf7");
    normaliseMoveWord("exd8=Q", small, sizeof small);
    EXPECT_STREQ(small, "ed8");
}

// The human's turn with scripted input, in force mode, from a position of a FEN record.
class TypedStandardMoveTest : public ::testing::Test {
   protected:
    static void SetUpTestSuite() { startEngine(EngineFiles::none); }
    void SetUp() override {
        // A fixed time keeps the turn independent of the real clock.
        fakeNow = 7000;
        setTimeOfDaySource(fakeTimeOfDay);
        gameClock = GameClock{};
        gameClock.secondsPerMove = 5;  // no level menu at a new game
        bookLines = nullptr;
        // The new game is started inside a capture so that its screen output does not mix with the
        // output of the test.
        captureOutput([] { resetGame(); });
    }
    // The time source, the console input and the interrupt handling are global and would outlast
    // the fixture. The input text belongs to the fixture, so it is detached before that text is
    // destroyed.
    void TearDown() override {
        setTimeOfDaySource(nullptr);
        setConsoleInput(nullptr);
        ignoreInterrupt();
    }
    // Sets up the position and returns the side to move, the human's side.
    int setUp(const char* fen) {
        int side = white;
        EXPECT_TRUE(loadFen(fen, side)) << fen;
        // The human is given the side to move, so the same helper serves White and Black
        // positions.
        opponent = int16_t(side);
        computer = opposingSide[side];
        hasCastled[0] = hasCastled[1] = 0;
        // With an empty log the typed move becomes entry 1. Force mode keeps the computer from
        // answering, so a length of exactly 1 means that the word was played.
        gameLogLength = 0;
        playFlags.force = 1;
        // The flag is global and a refused word leaves it at 1 through the "quit" that follows, so
        // it has to be cleared before the next case.
        playFlags.quit = 0;
        return side;
    }
    // One turn: the word, then "quit" for the case that the word is no move.
    std::string typeWord(const char* word) {
        // The flag playFlags.quit afterwards tells which way the turn went. A word that is played
        // ends the turn with "quit" unread and the flag at 0; a refused word or a plain command
        // lets the reading go on to "quit", which sets it to 1. Without that second word a refused
        // one would leave the turn with no input.
        script = std::string(word) + " quit";
        setConsoleInput(script.c_str());
        return captureOutput([] { readCommand(); });
    }
    // The text is a member because readCommand reads it after setConsoleInput has returned.
    std::string script;
};

const std::string messageLine = at(46, 6);

// The squares from and to are null together; the test looks at from alone to tell a refused word
// from a played one.
struct TypedCase {
    const char* fen;
    const char* word;
    const char* from;  // nullptr: no move is played
    const char* to;
    int16_t piece;        // what stands on the destination afterwards
    const char* message;  // the message shown, "" for none
};

TEST_F(TypedStandardMoveTest, WordsAsBooksWriteThem) {
    const char* italian = "r1bqkbnr/pppp1ppp/2n5/8/3pP3/5N2/PPP2PPP/RNBQKB1R w KQkq - 0 4";
    const char* scandinavian = "rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 2";
    // The pawn on b2 and the bishop on e5 both attack c3, so the case of the letter b decides
    // which of them moves.
    const char* bishopOrPawn = "4k3/8/8/4B3/8/2n5/1P6/4K3 w - - 0 1";
    const char* scholar = "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4";
    const char* beforeQh5 = "r1bqkbnr/pppp1ppp/2n5/4p3/2B1P3/8/PPPP1PPP/RNBQK1NR w KQkq - 2 3";
    const char* promotion = "3r3k/4P3/8/8/8/8/8/K7 w - - 0 1";
    const char* blackPromotion = "k7/8/8/8/8/8/4p3/7K b - - 0 1";
    const char* castling = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";
    const char* blackCastling = "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1";
    // The knights on b1 and f3 both reach d2. They differ in file and in rank, so either a letter
    // or a digit settles it.
    const char* twoKnights = "4k3/8/8/8/8/5N2/3p4/1N5K w - - 0 1";
    // The knight on e2 is pinned to its king by the rook on e8. It still counts when knights that
    // reach c3 are looked for, but naming it gives an illegal move.
    const char* pinnedKnight = "4r1k1/8/8/8/8/2p5/4N3/1N2K3 w - - 0 1";
    // The bishop on b4 covers d2 through c3, so the king may not take the rook.
    const char* guardedRook = "4k3/8/8/8/1b6/8/3r4/4K3 w - - 0 1";
    const char* enPassant = "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1";
    // Three queens reach e1. The one on h4 shares its rank with e4 and its file with h1, so
    // neither a letter nor a digit alone can name it.
    const char* threeQueens = "8/8/1k6/8/4Q2Q/8/K7/7Q w - - 0 1";
    const TypedCase cases[] = {
        {italian, "Nxd4", "f3", "d4", knight, ""},
        {italian, "Nd4", "f3", "d4", knight, ""},  // a capture written without x
        {italian, "Qxd4", "d1", "d4", queen, ""},
        {italian, "Nxb5", nullptr, nullptr, 0, "Illegal Move!!"},  // no knight reaches b5
        {scandinavian, "exd5", "e4", "d5", pawn, ""},
        {scandinavian, "exd5!", "e4", "d5", pawn, ""},
        {scandinavian, "Bb5+", "f1", "b5", bishop, ""},
        {bishopOrPawn, "bxc3", "b2", "c3", pawn, ""},
        {bishopOrPawn, "Bxc3", "e5", "c3", bishop, ""},
        {scholar, "Qxf7#", "h5", "f7", queen, ""},
        {scholar, "Qxf7+", "h5", "f7", queen, ""},
        {beforeQh5, "Qh5#", "d1", "h5", queen, ""},  // the signs are not checked
        {beforeQh5, "Qh5?!", "d1", "h5", queen, ""},
        {promotion, "e8=Q+", "e7", "e8", queen, ""},
        {promotion, "e8Q", "e7", "e8", queen, ""},
        {promotion, "e8=N", "e7", "e8", knight, ""},
        {promotion, "e7e8Q", "e7", "e8", queen, ""},
        {promotion, "exd8=R", "e7", "d8", rook, ""},
        {promotion, "exd8B", "e7", "d8", bishop, ""},
        {promotion, "e8=K", nullptr, nullptr, 0, "Unknown command: e8=K"},
        {promotion, "e8", nullptr, nullptr, 0, "Illegal Move!!"},  // a promotion needs its letter
        {blackPromotion, "e1=Q+", "e2", "e1", queen, ""},
        {blackPromotion, "e1=R", "e2", "e1", rook, ""},
        {castling, "0-0", "e1", "g1", king, ""},
        {castling, "0-0-0", "e1", "c1", king, ""},
        {castling, "O-O+", "e1", "g1", king, ""},
        {castling, "O-O-O#", "e1", "c1", king, ""},
        {castling, "o-o+", "e1", "g1", king, ""},
        {blackCastling, "0-0", "e8", "g8", king, ""},
        {blackCastling, "0-0-0+", "e8", "c8", king, ""},
        {twoKnights, "Nxd2", nullptr, nullptr, 0, "Ambiguous Move!"},
        {twoKnights, "Nbxd2", "b1", "d2", knight, ""},
        {twoKnights, "N3xd2", "f3", "d2", knight, ""},
        {twoKnights, "Nfxd2+", "f3", "d2", knight, ""},
        // Ambiguity is counted before the pin is seen, as for the short forms.
        {pinnedKnight, "Nxc3", nullptr, nullptr, 0, "Ambiguous Move!"},
        {pinnedKnight, "Nbxc3", "b1", "c3", knight, ""},
        {pinnedKnight, "Nexc3", nullptr, nullptr, 0, "Illegal Move!!"},
        {guardedRook, "Kxd2", nullptr, nullptr, 0, "Illegal Move!!"},
        {enPassant, "exd6", "e5", "d6", pawn, ""},
        {enPassant, "exd6+", "e5", "d6", pawn, ""},
        // A square named in full after the piece letter is no form of the program.
        {threeQueens, "Qh4xe1", nullptr, nullptr, 0, "Unknown command: Qh4xe1"},
        {threeQueens, "Qh4e1", nullptr, nullptr, 0, "Unknown command: Qh4e1"},
        {threeQueens, "Q1xe1", "h1", "e1", queen, ""},
        {threeQueens, "Qexe1", "e4", "e1", queen, ""},
        {startFen, "xe4", "e2", "e4", pawn, ""},  // the x is not checked either
        {startFen, "Nxf3", "g1", "f3", knight, ""},
        {startFen, "nxf3", nullptr, nullptr, 0, "Unknown command: nxf3"},
        {startFen, "E4!", nullptr, nullptr, 0, "Unknown command: E4!"},
    };
    for (const TypedCase& c : cases) {
        setUp(c.fen);
        // The side is noted before the turn, so the check on the destination does not depend on
        // what the turn does to opponent.
        const int16_t mover = opponent;
        const std::string output = typeWord(c.word);
        const size_t message = output.find(messageLine + c.message + clearLine);
        if (c.message[0] != 0) {
            EXPECT_NE(message, std::string::npos) << c.word << ": " << output;
            // Shown once: the word was not tried a second time after it fitted.
            EXPECT_EQ(output.find(messageLine + c.message, message + 1), std::string::npos)
                << c.word;
        } else {
            // Both "Illegal Move!!" and "Ambiguous Move!" contain this text, so one search rules
            // out the two refusals.
            EXPECT_EQ(output.find("Move!"), std::string::npos) << c.word;
        }
        if (c.from == nullptr) {
            EXPECT_EQ(gameLogLength, 0) << c.fen << " " << c.word;
            EXPECT_EQ(playFlags.quit, 1) << c.word;  // the next word was read in the same turn
            continue;
        }
        const int from = squareOf(c.from), to = squareOf(c.to);
        EXPECT_EQ(gameLogLength, 1) << c.fen << " " << c.word;
        // The move word is built from the two squares alone and cannot tell a queen from a knight
        // after e8. The promoted piece is therefore checked on the board, in the next line.
        EXPECT_EQ(gameLog[1].move, moveWordOf(from, to)) << c.word;
        EXPECT_EQ(squarePiece[to], c.piece) << c.word;
        EXPECT_EQ(squareSide[to], mover) << c.word;
        EXPECT_EQ(squarePiece[from], noPiece) << c.word;
        EXPECT_EQ(playFlags.quit, 0) << c.word;
    }
}

TEST_F(TypedStandardMoveTest, EnPassantAndCastlingAsBooksWriteThem) {
    // These two moves also change squares away from the mover's path, which the table above does
    // not look at: the pawn taken on d5 and the rook going from a1 to d1.
    setUp("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1");
    typeWord("exd6");
    EXPECT_EQ(squarePiece[squareOf("d5")], noPiece);  // the passed pawn is taken
    setUp("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    typeWord("0-0-0");
    EXPECT_EQ(squarePiece[squareOf("d1")], rook);
    EXPECT_EQ(squarePiece[squareOf("a1")], noPiece);
}

TEST_F(TypedStandardMoveTest, CommandWordsStayCommands) {
    setUp(startFen);
    // Both exit and xwndw hold an x, which the normalising of move words would drop. They must
    // still be taken as the commands they are.
    typeWord("exit");
    EXPECT_EQ(playFlags.quit, 1);
    EXPECT_EQ(gameLogLength, 0);
    setUp(startFen);
    script = "xwndw 7 quit";
    setConsoleInput(script.c_str());
    const std::string output = captureOutput([] { readCommand(); });
    EXPECT_EQ(xwndw, 7);
    EXPECT_NE(output.find(messageLine + "xwndw= " + clearLine), std::string::npos);
    EXPECT_EQ(gameLogLength, 0);
    // "bd" and "p" are no pawn captures: the b-pawn never reaches the d-file.
    setUp("4k3/8/8/2p5/1P6/8/8/4K3 w - - 0 1");
    // The clearing of the screen shows that bd was obeyed as a command and redrew the board.
    const std::string redrawn = typeWord("bd");
    EXPECT_NE(redrawn.find("\033[2J"), std::string::npos);
    EXPECT_EQ(gameLogLength, 0);
    // The counterpart in the same position: the pawn on b4 can take on c5, and the full capture is
    // played as a move.
    setUp("4k3/8/8/2p5/1P6/8/8/4K3 w - - 0 1");
    EXPECT_EQ(typeWord("bxc5").find("Move!"), std::string::npos);
    EXPECT_EQ(gameLog[1].move, moveWordOf(squareOf("b4"), squareOf("c5")));
}

// ---------------------------------------------------------------- the writer

class StandardMoveTextTest : public ::testing::Test {
   protected:
    static void SetUpTestSuite() {
        startEngine(EngineFiles::none);
        fillPositionCodes();
    }
    // These globals may hold values from earlier tests. The list of ply 1 is put at the bottom of
    // the move tree, and the list of a ply ends where that of the next one begins.
    void SetUp() override {
        preferredMove = 0;
        lastToSquare = -1;
        plyFirstNode[1] = 0;
        gameLogLength = 0;
    }
    int setUp(const char* fen) {
        int side = -1;
        EXPECT_TRUE(loadFen(fen, side)) << fen;
        hasCastled[0] = hasCastled[1] = 0;
        gameLogLength = 0;
        return side;
    }
};

// The generated move of side from one square to another (with the new piece of a
// promotion), from the list at ply 1; a move with no squares when there is none.
MoveNode generatedMove(int side, const char* from, const char* to, int promoted = 0) {
    // The list holds moves that may leave the own king attacked, so finding a move here does not
    // prove it legal.
    plyFirstNode[1] = 0;
    MoveList(side, 1);
    for (int i = plyFirstNode[1]; i < plyFirstNode[2]; ++i) {
        const MoveNode& node = moveTree[i];
        if (node.from != squareOf(from) || node.to != squareOf(to)) continue;
        // The promotions of one pawn to one square differ in their piece bits alone, so the
        // squares are not enough to choose among them. For other moves promoted is not looked at.
        if ((node.flags & promoteFlag) != 0 && (node.flags & promoteKindMask) != promoted) continue;
        return node;
    }
    // Equal squares are the sign for "not found"; callers compare from with to before they use the
    // move.
    return MoveNode{0, 0, 0, 0, 0};
}

struct WriterCase {
    const char* fen;
    const char* from;
    const char* to;
    int promoted;
    const char* text;
};

TEST_F(StandardMoveTextTest, TableOfPositions) {
    const char* italian = "r1bqkbnr/pppp1ppp/2n5/8/3pP3/5N2/PPP2PPP/RNBQKB1R w KQkq - 0 4";
    const char* scandinavian = "rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 2";
    const char* twoKnights = "4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1";
    const char* twoRooks = "4k3/8/8/R7/8/8/8/R3K3 w - - 0 1";
    const char* threeQueens = "8/8/1k6/8/4Q2Q/8/K7/7Q w - - 0 1";
    const char* promotion = "3r3k/4P3/8/8/8/8/8/K7 w - - 0 1";
    const char* blackPromotion = "k7/8/8/8/8/8/4p3/7K b - - 0 1";
    const char* castling = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";
    const char* blackCastling = "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1";
    const char* scholar = "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4";
    const char* fool = "rnbqkbnr/pppp1ppp/8/4p3/6P1/5P2/PPPPP2P/RNBQKBNR b KQkq - 0 2";
    // The knight on e5 stands between the rook on e1 and the king on e8, so any knight move gives
    // check. From c6 or g6 it also covers e7, the king's one free square, and that is mate. On d7
    // or f7 it has captured a pawn and can itself be taken by the king, so those are plain checks.
    const char* discovered = "3rkr2/3p1p2/8/4N3/8/8/8/4R1K1 w - - 0 1";
    // Castling brings the rook to f1 with check along the open f-file. The black king on f8 is
    // shut in by its own rooks and pawns, and f7 lies on the same file, so the sign for mate must
    // follow the castling text.
    const char* castleMate = "4rkr1/4p1p1/8/8/8/8/8/4K2R w K - 0 1";
    const char* enPassant = "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1";
    // The pawn that has just gone to d4 checks the king on c5. Taking it in passing removes the
    // checking piece although the capturing pawn lands on d3.
    const char* checkingPassant = "8/8/8/2k5/3Pp3/8/8/4K2B b - d3 0 1";
    // With the knight on e2 pinned, Nc3 can legally be just the knight from b1, so the writer adds
    // no letter. The typed form in the same sort of position is refused as ambiguous.
    const char* pinnedKnight = "4r1k1/8/8/8/8/8/4N3/1N2K3 w - - 0 1";
    // The bishop on a4 pins the rook on c2 to the king on d1, which leaves the rook on a1 alone
    // for c1. The next position lacks the bishop, and the text becomes Rac1.
    const char* pinnedRook = "4k3/8/8/8/b7/8/2R5/R2K4 w - - 0 1";
    const char* unpinnedRook = "4k3/8/8/8/8/8/2R5/R2K4 w - - 0 1";
    // The capture takes both pawns off the fifth rank at once, which opens the line from the rook
    // on a5 to the king on h5. The check can be seen only after the passed pawn is gone.
    const char* openingPassant = "8/8/8/R2pP2k/8/8/8/4K3 w - d6 0 1";
    const char* escape = "6k1/5ppp/8/8/8/8/8/R3K3 w - - 0 1";
    const WriterCase cases[] = {
        // Captures and plain moves.
        {italian, "f3", "d4", 0, "Nxd4"},
        {italian, "d1", "d4", 0, "Qxd4"},
        {italian, "e4", "e5", 0, "e5"},
        {italian, "f1", "c4", 0, "Bc4"},
        {italian, "e1", "e2", 0, "Ke2"},
        {scandinavian, "e4", "d5", 0, "exd5"},
        {scandinavian, "f1", "b5", 0, "Bb5+"},
        {scandinavian, "b1", "c3", 0, "Nc3"},
        // Two pieces of a kind for one square: by file, by rank, by both.
        {twoKnights, "b1", "d2", 0, "Nbd2"},
        {twoKnights, "f3", "d2", 0, "Nfd2"},
        {twoKnights, "b1", "c3", 0, "Nc3"},
        {twoRooks, "a1", "a3", 0, "R1a3"},
        {twoRooks, "a5", "a3", 0, "R5a3"},
        {twoRooks, "a1", "b1", 0, "Rb1"},
        {twoRooks, "a5", "a8", 0, "Ra8+"},
        {threeQueens, "e4", "e1", 0, "Qee1"},
        {threeQueens, "h4", "e1", 0, "Qh4e1"},
        {threeQueens, "h1", "e1", 0, "Q1e1"},
        {threeQueens, "h4", "h2", 0, "Q4h2"},
        {threeQueens, "h1", "h2", 0, "Q1h2"},
        {threeQueens, "h1", "g2", 0, "Qhg2"},
        {threeQueens, "e4", "g2", 0, "Qeg2"},
        {threeQueens, "h4", "f2", 0, "Qf2+"},
        {threeQueens, "e4", "b4", 0, "Qb4+"},
        // Promotions, with and without capture, and to each piece.
        {promotion, "e7", "e8", queen, "e8=Q+"},
        {promotion, "e7", "e8", rook, "e8=R+"},
        {promotion, "e7", "e8", bishop, "e8=B"},
        {promotion, "e7", "e8", knight, "e8=N"},
        {promotion, "e7", "d8", queen, "exd8=Q+"},
        {promotion, "e7", "d8", knight, "exd8=N"},
        {blackPromotion, "e2", "e1", queen, "e1=Q+"},
        {blackPromotion, "e2", "e1", knight, "e1=N"},
        // Castling.
        {castling, "e1", "g1", 0, "O-O"},
        {castling, "e1", "c1", 0, "O-O-O"},
        {blackCastling, "e8", "g8", 0, "O-O"},
        {blackCastling, "e8", "c8", 0, "O-O-O"},
        {castling, "a1", "a8", 0, "Rxa8+"},
        {castling, "h1", "h8", 0, "Rxh8+"},
        // Mates: plain, discovered, by castling; a check the king escapes is no mate.
        {scholar, "h5", "f7", 0, "Qxf7#"},
        {scholar, "h5", "h7", 0, "Qxh7"},
        {fool, "d8", "h4", 0, "Qh4#"},
        {discovered, "e5", "c6", 0, "Nc6#"},
        {discovered, "e5", "g6", 0, "Ng6#"},
        {discovered, "e5", "d7", 0, "Nxd7+"},
        {discovered, "e5", "f7", 0, "Nxf7+"},
        {castleMate, "e1", "g1", 0, "O-O#"},
        {castleMate, "h1", "f1", 0, "Rf1#"},
        {castleMate, "e1", "f2", 0, "Kf2"},
        {escape, "a1", "a8", 0, "Ra8#"},
        {escape, "a1", "a7", 0, "Ra7"},
        // En passant is written as the pawn capture; it may answer a check.
        {enPassant, "e5", "d6", 0, "exd6"},
        {checkingPassant, "e4", "d3", 0, "exd3"},
        {openingPassant, "e5", "d6", 0, "exd6+"},
        {openingPassant, "e5", "e6", 0, "e6"},
        {checkingPassant, "c5", "d4", 0, "Kxd4"},
        // A pinned piece does not make a disambiguator necessary.
        {pinnedKnight, "b1", "c3", 0, "Nc3"},
        {pinnedRook, "a1", "c1", 0, "Rc1"},
        {unpinnedRook, "a1", "c1", 0, "Rac1"},
    };
    for (const WriterCase& c : cases) {
        const int side = setUp(c.fen);
        const MoveNode move = generatedMove(side, c.from, c.to, c.promoted);
        // A row whose move the generator does not give would otherwise hand the writer an empty
        // move and test nothing.
        ASSERT_NE(move.from, move.to) << c.fen << " " << c.from << c.to;
        // The buffer starts with a text no row expects, so a writer that leaves it alone fails.
        char text[12] = "unchanged";
        standardMoveText(side, move, text);
        EXPECT_STREQ(text, c.text) << c.fen << " " << c.from << c.to;
    }
}

TEST_F(StandardMoveTextTest, MovesGivenWithoutTheirFlags) {
    // From a move word alone, as a game log keeps it: the generator supplies castling,
    // en passant and capture.
    struct Case {
        const char* fen;
        const char* from;
        const char* to;
        const char* text;
    };
    const Case cases[] = {
        {"4rkr1/4p1p1/8/8/8/8/8/4K2R w K - 0 1", "e1", "g1", "O-O#"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8", "c8", "O-O-O"},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5", "d6", "exd6"},
        {"8/8/8/2k5/3Pp3/8/8/4K2B b - d3 0 1", "e4", "d3", "exd3"},
        {"8/8/8/R2pP2k/8/8/8/4K3 w - d6 0 1", "e5", "d6", "exd6+"},
        {"r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4", "h5", "f7",
         "Qxf7#"},
    };
    for (const Case& c : cases) {
        const int side = setUp(c.fen);
        // The flags are zero here, unlike those of a generated move. King e1 to g1 must still
        // become castling and e5 to d6 a capture, although d6 is empty.
        const MoveNode move{int16_t(squareOf(c.from)), int16_t(squareOf(c.to)), 0, 0, 0};
        char text[12];
        standardMoveText(side, move, text);
        EXPECT_STREQ(text, c.text) << c.fen;
    }
}

TEST_F(StandardMoveTextTest, NoMoveGivesNoText) {
    const int side = setUp(startFen);
    char text[12] = "unchanged";
    standardMoveText(side, MoveNode{0, 0, 0, 0, 0}, text);
    EXPECT_STREQ(text, "");
    // Squares outside 0 to 63 must be turned away before they are used as an index into the board.
    standardMoveText(side, MoveNode{-1, 70, 0, 0, 0}, text);
    EXPECT_STREQ(text, "");
    // A move from an empty square or of the other side's piece.
    standardMoveText(side, MoveNode{int16_t(squareOf("e4")), int16_t(squareOf("e5")), 0, 0, 0},
                     text);
    EXPECT_STREQ(text, "");
    standardMoveText(side, MoveNode{int16_t(squareOf("e7")), int16_t(squareOf("e5")), 0, 0, 0},
                     text);
    EXPECT_STREQ(text, "");
}

// Every value that a move made and taken back could leave changed.
struct FullState {
    // The arrays copy the globals of the board with their types and sizes, so each can be taken
    // over as a block. A new global that a move changes has to be added here and in takeState, or
    // a change left in it would go unnoticed.
    int16_t piece[64], side[64], moves[64], slot[64], value[64];
    int16_t roster[2][16], rosterSize[2], pawns[2][8], material[2], pawnMaterial[2];
    int16_t knights[2], bishops[2], rooks[2], queens[2], castled[2];
    int16_t repetitions[2][256];
    int16_t enPassant, lastTo, logLength;
    uint32_t key, check;
    int16_t firstNode[maxPly + 2];
    GameLogEntry log[gameLogCapacity];
    // Filled up to the end of the list of ply 2 and zero beyond it. Lists of higher plies may be
    // used as working room and do not count as a change.
    MoveNode lowerPlies[moveTreeSize];
};

void takeState(FullState& s) {
    // Two states are compared byte by byte, so padding and the unfilled tail of the list must
    // start out equal.
    std::memset(&s, 0, sizeof s);
    std::memcpy(s.piece, squarePiece, sizeof s.piece);
    std::memcpy(s.side, squareSide, sizeof s.side);
    std::memcpy(s.moves, squareMoves, sizeof s.moves);
    std::memcpy(s.slot, rosterSlot, sizeof s.slot);
    std::memcpy(s.value, squareValue, sizeof s.value);
    std::memcpy(s.roster, pieceRoster, sizeof s.roster);
    std::memcpy(s.rosterSize, rosterSize, sizeof s.rosterSize);
    std::memcpy(s.pawns, pawnCount, sizeof s.pawns);
    std::memcpy(s.material, material, sizeof s.material);
    std::memcpy(s.pawnMaterial, pawnMaterial, sizeof s.pawnMaterial);
    std::memcpy(s.knights, knightCount, sizeof s.knights);
    std::memcpy(s.bishops, bishopCount, sizeof s.bishops);
    std::memcpy(s.rooks, rookCount, sizeof s.rooks);
    std::memcpy(s.queens, queenCount, sizeof s.queens);
    std::memcpy(s.castled, hasCastled, sizeof s.castled);
    std::memcpy(s.repetitions, repetitionCount, sizeof s.repetitions);
    s.enPassant = enPassantSquare;
    s.lastTo = lastToSquare;
    s.logLength = gameLogLength;
    s.key = positionKey;
    s.check = positionCheck;
    std::memcpy(s.firstNode, plyFirstNode, sizeof s.firstNode);
    for (int i = 0; i < gameLogCapacity; ++i) s.log[i] = gameLog[i];
    // The lists of plies 1 and 2, as a caller may keep them.
    for (int i = 0; i < plyFirstNode[3] && i < moveTreeSize; ++i) s.lowerPlies[i] = moveTree[i];
}

bool sameState(const FullState& a, const FullState& b) {
    // This works because takeState clears both structures first.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Plays the generated move between two squares, as the game would.
void play(int side, const char* from, const char* to) {
    // The failed assertion in the next line leaves just this helper, and the calling test goes on;
    // it then stops at its own check of the en passant square.
    MoveNode move = generatedMove(side, from, to);
    ASSERT_NE(move.from, move.to) << from << to;
    UndoValues undo;
    int16_t change;
    // The undo values are dropped on purpose: the move stays on the board.
    applyMove(side, move, undo, change);
}

TEST_F(StandardMoveTextTest, BoardListsAndLogAreLeftAsTheyWere) {
    struct Case {
        const char* fen;
        const char* from;
        const char* to;
        const char* text;
    };
    const Case cases[] = {
        {"r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4", "h5", "f7",
         "Qxf7#"},
        {"8/8/8/2k5/3Pp3/8/8/4K2B b - d3 0 1", "e4", "d3", "exd3"},
        {"4rkr1/4p1p1/8/8/8/8/8/4K2R w K - 0 1", "e1", "g1", "O-O#"},
        {"3r3k/4P3/8/8/8/8/8/K7 w - - 0 1", "e7", "d8", "exd8=Q+"},
        {"4r1k1/8/8/8/8/8/4N3/1N2K3 w - - 0 1", "b1", "c3", "Nc3"},
    };
    for (const Case& c : cases) {
        // The lengths run from an empty log to its last entry, since a move tried out while
        // writing could need room in the log. At the upper end there is hardly any left, and the
        // entries must still come back unchanged.
        for (int logLength : {0, 7, gameLogCapacity - 2, gameLogCapacity - 1}) {
            const int side = setUp(c.fen);
            gameLogLength = int16_t(logLength);
            // The whole log is filled, also beyond its length, so that an entry overwritten there
            // shows up too. The first field differs from entry to entry, which makes a shifted
            // entry visible.
            for (int i = 0; i < gameLogCapacity; ++i)
                gameLog[i] = GameLogEntry{int16_t(i), 1, 2, 3, 4, 5, 6};
            // A count above zero for the present position, found by the low eight bits of its key,
            // shows whether the repetition table is put back and not merely cleared.
            repetitionCount[side][positionKey & 0xFF] = 2;
            lastToSquare = 17;
            // A list at ply 1 and a second at ply 2 in use by the caller; the move is
            // handed over from the first.
            plyFirstNode[1] = 0;
            // The order matters: the list of ply 1 sets where that of ply 2 begins.
            MoveList(side, 1);
            MoveList(opposingSide[side], 2);
            int index = -1;
            // The first match is kept. For e7 to d8 there are four promotions with the same
            // squares, and the expected text with =Q relies on the queen being generated first.
            for (int i = plyFirstNode[1]; i < plyFirstNode[2]; ++i)
                if (moveTree[i].from == squareOf(c.from) && moveTree[i].to == squareOf(c.to) &&
                    index < 0)
                    index = i;
            ASSERT_GE(index, 0) << c.fen;
            FullState before, after;
            takeState(before);
            char text[12];
            standardMoveText(side, moveTree[index], text);
            takeState(after);
            EXPECT_STREQ(text, c.text) << c.fen;
            EXPECT_TRUE(sameState(before, after)) << c.fen << " log length " << logLength;
        }
    }
}

TEST_F(StandardMoveTextTest, EnPassantKeepsTheRostersInTheirOrder) {
    // After moves of a game the rosters no longer follow the squares; taking en passant
    // rebuilds them, and the writer must put the old order back.
    setUp(startFen);
    // White's pawn reaches e5 and Black's d-pawn passes it with d7 to d5, so d6 becomes the en
    // passant square. The move a7 to a6 is there to give Black a turn in between.
    play(white, "e2", "e4");
    play(black, "a7", "a6");
    play(white, "e4", "e5");
    play(black, "d7", "d5");
    ASSERT_EQ(enPassantSquare, squareOf("d6"));
    const MoveNode capture = generatedMove(white, "e5", "d6");
    ASSERT_NE(capture.flags & enPassantFlag, 0);
    FullState before, after;
    takeState(before);
    char text[12];
    standardMoveText(white, capture, text);
    takeState(after);
    EXPECT_STREQ(text, "exd6");
    // The rosters are compared on their own first, so that a failure in their order can be told
    // from one in the rest of the state.
    EXPECT_EQ(std::memcmp(before.roster, after.roster, sizeof before.roster), 0);
    EXPECT_TRUE(sameState(before, after));
}

// ---------------------------------------------------------------- written, then typed

// Each legal move of a position: written, then typed at the human's turn.
class RoundTripTest : public TypedStandardMoveTest {};

struct RoundTripCase {
    const char* fen;
    // Written texts that the typed-move rules refuse, with the message they give.
    std::vector<std::pair<std::string, std::string>> refused;
};

TEST_F(RoundTripTest, EveryLegalMoveWrittenIsTypedBackAsThatMove) {
    const RoundTripCase cases[] = {
        {startFen, {}},
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", {}},
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq - 0 1", {}},
        {"r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4", {}},
        {"3r3k/4P3/8/8/8/8/8/K7 w - - 0 1", {}},
        {"n1n4k/1P6/8/8/8/8/8/K7 w - - 0 1", {}},
        {"8/8/8/2k5/3Pp3/8/8/4K2B b - d3 0 1", {}},
        {"4rkr1/4p1p1/8/8/8/8/8/4K2R w K - 0 1", {}},
        {"3rkr2/3p1p2/8/4N3/8/8/8/4R1K1 w - - 0 1", {}},
        // The short forms count every knight that reaches c3, pinned or not; and a
        // square in full after the piece letter is no form of the program.
        {"4r1k1/8/8/8/8/8/4N3/1N2K3 w - - 0 1", {{"Nc3", "Ambiguous Move!"}}},
        {"8/8/1k6/8/4Q2Q/8/K7/7Q w - - 0 1", {{"Qh4e1", "Unknown command: Qh4e1"}}},
        {"8/8/8/R2pP2k/8/8/8/4K3 w - d6 0 1", {}},
    };
    for (const RoundTripCase& c : cases) {
        const int side = setUp(c.fen);
        plyFirstNode[1] = 0;
        MoveList(side, 1);
        // The list is copied out because the writer and the typed turn use the move tree again
        // while the loop is still running.
        std::vector<MoveNode> moves(moveTree + plyFirstNode[1], moveTree + plyFirstNode[2]);
        std::vector<std::string> refusedSeen;
        int legalMoves = 0;
        for (const MoveNode& move : moves) {
            // The typed move of the previous round is still on the board, so the position is set
            // up anew.
            setUp(c.fen);
            UndoValues undo;
            int16_t change;
            applyMove(side, move, undo, change);
            // Generated moves may leave the own king attacked. Each is tried on the board, the
            // king's square from the first roster slot is tested, and the move is taken back;
            // those that fail are not written.
            const bool legal = !squareAttacked(pieceRoster[side][0], opposingSide[side]);
            retractMove(side, move, undo);
            if (!legal) continue;
            ++legalMoves;
            setUp(c.fen);
            char text[12];
            standardMoveText(side, move, text);
            // The word is typed on the board that the writer has just used, with no new setup
            // between. A writer that left the board changed would therefore fail here as well.
            const std::string output = typeWord(text);
            bool expectedRefusal = false;
            // A text on the list of refusals must leave the log empty and show its message. It is
            // then skipped, since the checks below expect a played move.
            for (const auto& [written, message] : c.refused) {
                if (written != text) continue;
                expectedRefusal = true;
                refusedSeen.push_back(written);
                EXPECT_EQ(gameLogLength, 0) << text;
                if (!message.empty()) {
                    EXPECT_NE(output.find(messageLine + message), std::string::npos) << text;
                } else {
                    EXPECT_EQ(output.find("Move!"), std::string::npos) << text;
                }
            }
            if (expectedRefusal) continue;
            ASSERT_EQ(gameLogLength, 1) << c.fen << " " << text;
            EXPECT_EQ(gameLog[1].move, moveWordOf(move.from, move.to)) << c.fen << " " << text;
            // A promotion must show its piece and castling the king on the destination. For other
            // moves the value is 0 and the move word alone is compared.
            const int placed = (move.flags & promoteFlag)  ? move.flags & promoteKindMask
                               : (move.flags & castleFlag) ? king
                                                           : 0;
            if (placed != 0) {
                EXPECT_EQ(squarePiece[move.to], placed) << text;
            }
        }
        EXPECT_GT(legalMoves, 0) << c.fen;
        // An entry on the list that no longer occurs, or that occurs twice, makes the counts
        // differ, so the list cannot go stale unnoticed.
        EXPECT_EQ(refusedSeen.size(), c.refused.size()) << c.fen;
    }
}

// ---------------------------------------------------------------- the real program

std::string squareDrawn(const char* square, bool whitePiece, char letter) {
    // White is at the bottom: g1 is file 6 and rank 0, hence column 36 and row 19. The letter is
    // bold for White and inverse for Black.
    const int file = square[0] - 'a', rank = square[1] - '1';
    return at(6 + 5 * file, 19 - 2 * rank) + (whitePiece ? "\033[1m" : "\033[7m") + letter +
           "\033[0m";
}

::testing::AssertionResult appearInOrder(const std::string& output,
                                         const std::vector<std::string>& texts) {
    // The search goes on behind the end of the last match. A text listed twice, such as the prompt
    // in the last test, must therefore really appear twice.
    size_t from = 0;
    for (const std::string& text : texts) {
        const size_t i = output.find(text, from);
        if (i == std::string::npos)
            return ::testing::AssertionFailure()
                   << "missing after byte " << from << ": " << ::testing::PrintToString(text);
        from = i + text.size();
    }
    return ::testing::AssertionSuccess();
}

std::string moveNumberLine(const char* text) {
    return at(46, 14) + text + clearLine;
}

TEST(StandardNotationEndToEnd, MovesAsBooksWriteThemArePlayed) {
    // The square e4 is drawn with three pieces in turn: the black knight that takes the pawn, the
    // white rook that takes the knight, and the black pawn that takes the rook. Their order shows
    // that each capture was played when it was typed.
    const RunResult run = runConsole(
        {"5"}, "force\ne4\ne5\nNf3\nNc6\nBc4\nNf6\n0-0\nNxe4\nRe1\nd5\nRxe4\ndxe4\nquit\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(appearInOrder(
        run.output,
        {moveNumberLine(" 4:   White"), squareDrawn("g1", true, 'K'), squareDrawn("f1", true, 'R'),
         moveNumberLine(" 4:   Black"), squareDrawn("e4", false, 'N'),
         moveNumberLine(" 5:   White"), moveNumberLine(" 5:   Black"),
         moveNumberLine(" 6:   White"), squareDrawn("e4", true, 'R'), moveNumberLine(" 6:   Black"),
         squareDrawn("e4", false, 'P'), moveNumberLine(" 7:   White")}));
    // No word was refused as illegal or ambiguous on the way.
    EXPECT_EQ(run.output.find("Move!"), std::string::npos);
}

TEST(StandardNotationEndToEnd, AmbiguousAndUnknownWordsAsTheShortForms) {
    // Nxd2 fits both knights; Ng1xf3 is no form; the prompt comes again after each.
    const RunResult run = runConsole({"5"}, "force\nNf3\na6\nd3\na5\nNxd2\nNg1xf3\nNbxd2\nquit\n");
    const std::string prompt = at(46, 19) + "Your move is? " + clearLine;
    EXPECT_TRUE(appearInOrder(
        run.output,
        {moveNumberLine(" 3:   White"), prompt, at(46, 6) + "Ambiguous Move!" + clearLine, prompt,
         prompt, squareDrawn("d2", true, 'N'), moveNumberLine(" 3:   Black")}));
}

}  // namespace
