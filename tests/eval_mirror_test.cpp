// The evaluation is colour-blind: a position and its twin with the ranks mirrored,
// the colours swapped and the other side to move score the same.
#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "eval_fixture.h"

namespace {

// The twin of a FEN record: ranks in reverse order, colours and castling rights
// swapped, the other side to move, the en passant square on the mirrored rank.
std::string mirrorFen(const std::string& fen) {
    // Extraction stops at whitespace, so move counters after the en passant field, as in "w KQkq -
    // 4 4", are not read and the twin has none.
    std::istringstream in(fen);
    // The last two fields start as "-" because a failed read at the end of the record leaves the
    // string as it was; a record without them then counts as having no castling rights and no en
    // passant square.
    std::string placement, side, castling = "-", enPassant = "-";
    in >> placement >> side >> castling >> enPassant;
    std::vector<std::string> ranks;
    std::stringstream rows(placement);
    // Each rank goes in at the front, so the list ends up in reverse order. Files keep their order
    // within a rank: the mirror is top to bottom only.
    for (std::string rank; std::getline(rows, rank, '/');) ranks.insert(ranks.begin(), rank);
    std::string out;
    for (size_t i = 0; i < ranks.size(); ++i) {
        if (i) out += '/';
        // Flipping bit 0x20 changes the case of an ASCII letter, which in FEN is the colour: 'P'
        // becomes 'p' and back. Digits count empty squares and must stay as they are.
        for (char c : ranks[i]) out += std::isalpha(c) ? char(c ^ 0x20) : c;
    }
    // Letters change in place without sorting, so "KQkq" turns into "kqKQ". The "-" is no letter
    // and passes through.
    for (char& c : castling) {
        if (std::isalpha(c)) c ^= 0x20;
    }
    // The two rank digits add up to '1' + '8', so f6 becomes f3; the file letter stays.
    if (enPassant != "-") enPassant[1] = char('1' + '8' - enPassant[1]);
    return out + (side == "w" ? " b " : " w ") + castling + " " + enPassant;
}

// A copy of what one evaluation leaves in the globals, needed because evaluating the twin
// overwrites them.
struct Snapshot {
    int16_t score, loneKing, inCheck;
    int16_t hung[2];
    int16_t value[64];
    int16_t stage;
    int16_t tables[5][2][64];
};

class ColourMirror : public EvalTest {
   protected:
    Snapshot evaluate(const std::string& fen, bool whiteCastled, bool blackCastled) {
        // One test evaluates many positions in a row, so the settings are reset here each time;
        // otherwise the stage and hung counts of the previous position would carry over.
        SetUp();
        const int side = load(fen.c_str());
        for (int c : {white, black}) {
            // A FEN record cannot say that a side has already castled, so the flag and the king's
            // home square are marked by hand, after loading and before prepareEvaluation reads the
            // position.
            if (c == white ? whiteCastled : blackCastled) {
                hasCastled[c] = 1;
                squareMoves[kingHome[c]] = 1;
            }
        }
        prepareEvaluation();
        Snapshot s{};
        s.score = evaluatePosition(side, 1, -12000, 12000, 0, s.loneKing, s.inCheck);
        s.hung[white] = hungCount[white];
        s.hung[black] = hungCount[black];
        // Empty squares are recorded as 0, so whatever squareValue holds there does not enter the
        // comparison.
        for (int q = 0; q < 64; ++q) s.value[q] = squarePiece[q] ? squareValue[q] : int16_t(0);
        s.stage = gameStage;
        // The order here gives the table number printed on failure: 0 is the pawn table, 4 the
        // king zone.
        const int16_t(*tables[5])[64] = {pawnTable, knightTable, bishopTable, kingTable, kingZone};
        for (int t = 0; t < 5; ++t)
            for (int c = 0; c < 2; ++c)
                for (int q = 0; q < 64; ++q) s.tables[t][c][q] = tables[t][c][q];
        return s;
    }
};

TEST_F(ColourMirror, MirrorOfTheRecordIsItsTwin) {
    // Covers reversed ranks, swapped case, castling letters, side to move and the en passant
    // square at once.
    EXPECT_EQ(mirrorFen("rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6"),
              "rnbqkbnr/pppp1ppp/8/8/3PpP2/8/PPP1P1PP/RNBQKBNR b kqKQ f3");
    EXPECT_EQ(mirrorFen("8/8/8/8/8/2N5/5K2/1B5k w - -"), "1b5K/5k2/2n5/8/8/8/8/8 b - -");
}

TEST_F(ColourMirror, TwinsScoreTheSame) {
    struct Case {
        const char* fen;
        // Given for the record as written; the twin gets them exchanged.
        bool whiteCastled, blackCastled;
    };
    const Case cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", false, false},
        {"r1bqk1nr/pppp1ppp/2n5/2b1p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4", false, false},
        {"2kr3r/ppp1qppp/2n1bn2/3pp3/3PP3/2N1BN2/PPP1QPPP/R4RK1 w - -", true, false},
        {"2kr3r/ppp1qppp/2n1bn2/3pp3/3PP3/2N1BN2/PPP1QPPP/R4RK1 b - -", true, true},
        {"r2qkb1r/pp2pppp/2np1n2/1B6/3NP1b1/2N5/PPP2PPP/R1BQK2R w KQkq -", false, false},
        {"r1b1kbnr/pppp1ppp/2n5/4p1q1/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq -", false, false},
        {"8/5pk1/6p1/1P6/P7/6P1/5PK1/8 b - -", false, false},
        {"6k1/1R3ppp/8/8/8/8/r4PPP/6K1 w - -", false, false},
        {"3r2k1/5ppp/8/8/8/1Q6/5PPP/3r2K1 w - -", false, false},
        {"8/8/8/4k3/8/8/2P5/4K3 w - -", false, false},
        {"8/8/8/4k3/8/8/2P5/4K3 b - -", false, false},
        {"8/8/8/8/8/2N5/5K2/1B5k w - -", false, false},
        {"8/7Q/8/8/8/K7/8/k7 b - -", false, false},
        {"8/8/8/3k4/8/8/8/4K3 w - -", false, false},
        {"r4rk1/ppp2ppp/2n5/3q4/3P4/2PB1N2/P4PPP/R2Q1RK1 b - -", true, true},
        {"rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq -", false, false},
        {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6", false, false},
        {"8/1P4k1/8/8/8/8/5p2/3K4 w - -", false, false},
        {"r3k2r/pbppqpb1/1pn3p1/7p/1NBPn3/P1N1P3/1PP1QPPP/R3K2R b KQkq -", false, false},
        {"3rk3/8/8/8/8/8/8/R3K3 w - -", false, false},
        {"4k3/8/8/8/8/8/8/RN2K3 b - -", false, false},
        {"r1bq1rk1/pp3ppp/2n1pn2/2bp4/2P5/2N1PN2/PPQ1BPPP/R1B2RK1 w - -", true, true},
        {"2r3k1/pp3pp1/4p2p/3nP3/1b1P4/1B3N2/PP3PPP/2R3K1 w - -", false, false},
        {"4r1k1/p4ppp/1p6/2pP4/2P1n3/1P2B3/P4PPP/4R1K1 b - -", false, false},
        {"8/p7/1p1k4/3p4/3P4/1P2K3/P7/8 w - -", false, false},
        {"1k6/8/8/8/8/8/6pp/6K1 w - -", false, false},
        {"r3k2r/8/8/3Q4/3q4/8/8/R3K2R w KQkq -", false, false},
    };
    for (const Case& c : cases) {
        const std::string twin = mirrorFen(c.fen);
        SCOPED_TRACE(std::string(c.fen) + "  <->  " + twin);
        const Snapshot a = evaluate(c.fen, c.whiteCastled, c.blackCastled);
        const Snapshot b = evaluate(twin, c.blackCastled, c.whiteCastled);
        // Compared without a change of sign, because the side to move is swapped along with the
        // colours.
        EXPECT_EQ(a.score, b.score);
        EXPECT_EQ(a.loneKing, b.loneKing);
        EXPECT_EQ(a.inCheck, b.inCheck);
        EXPECT_EQ(a.hung[white], b.hung[black]);
        EXPECT_EQ(a.hung[black], b.hung[white]);
        EXPECT_EQ(a.stage, b.stage);
        for (int q = 0; q < 64; ++q) {
            // XOR with 56 flips the three rank bits and keeps the file: e4 is 28, and 28 ^ 56 = 36
            // is e5.
            EXPECT_EQ(a.value[q], b.value[q ^ 56]) << "square " << q;
            for (int t = 0; t < 5; ++t) {
                for (int side = 0; side < 2; ++side) {
                    // The first index is the colour, so the twin's entry is under the other side
                    // as well as on the mirrored square.
                    EXPECT_EQ(a.tables[t][side][q], b.tables[t][1 - side][q ^ 56])
                        << "table " << t << " side " << side << " square " << q;
                }
            }
        }
    }
}

}  // namespace
