#!/usr/bin/env python3
"""Turns the readable opening lines of openings.txt into pawnlore.book.

Each line of openings.txt reads "Name | 1.e4 e5 2.Nf3 ..." in short algebraic
notation. Every move is checked for legality on a small board of this script's
own; the book gets one text line per opening: the moves in coordinate form
(castling as "o-o" or "o-o-o"), then "; Name", which ends the opening line.

Usage: make_book.py openings.txt pawnlore.book
"""
import re
import sys

FILES = "abcdefgh"
KNIGHT = [(1, 2), (2, 1), (-1, 2), (-2, 1), (1, -2), (2, -1), (-1, -2), (-2, -1)]
KING = [(1, 0), (-1, 0), (0, 1), (0, -1), (1, 1), (1, -1), (-1, 1), (-1, -1)]
ROOK = [(1, 0), (-1, 0), (0, 1), (0, -1)]
BISHOP = [(1, 1), (1, -1), (-1, 1), (-1, -1)]


def name(sq):
    return FILES[sq % 8] + str(sq // 8 + 1)


def square(text):
    return (int(text[1]) - 1) * 8 + FILES.index(text[0])


def step(sq, df, dr):
    f, r = sq % 8 + df, sq // 8 + dr
    return r * 8 + f if 0 <= f < 8 and 0 <= r < 8 else None


def colour(piece):
    return None if piece is None else (0 if piece.isupper() else 1)


class Board:
    def __init__(self):
        self.sq = [None] * 64
        for f, p in enumerate("RNBQKBNR"):
            self.sq[f] = p
            self.sq[56 + f] = p.lower()
            self.sq[8 + f] = "P"
            self.sq[48 + f] = "p"
        self.side = 0
        self.castle = {"K", "Q", "k", "q"}
        self.ep = None

    def attacked(self, target, by):
        for sq in range(64):
            p = self.sq[sq]
            if p is None or colour(p) != by:
                continue
            kind = p.upper()
            if kind == "P":
                dr = 1 if by == 0 else -1
                if target in (step(sq, -1, dr), step(sq, 1, dr)):
                    return True
            elif kind in "NK":
                for d in KNIGHT if kind == "N" else KING:
                    if step(sq, *d) == target:
                        return True
            else:
                dirs = {"B": BISHOP, "R": ROOK, "Q": BISHOP + ROOK}[kind]
                for d in dirs:
                    s = step(sq, *d)
                    while s is not None:
                        if s == target:
                            return True
                        if self.sq[s] is not None:
                            break
                        s = step(s, *d)
        return False

    def pseudo_moves(self):
        """(from, to, kind) with kind one of '', 'ep', 'o-o', 'o-o-o', 'double'."""
        me = self.side
        out = []
        for sq in range(64):
            p = self.sq[sq]
            if p is None or colour(p) != me:
                continue
            kind = p.upper()
            if kind == "P":
                dr = 1 if me == 0 else -1
                one = step(sq, 0, dr)
                if one is not None and self.sq[one] is None:
                    out.append((sq, one, ""))
                    two = step(one, 0, dr)
                    if sq // 8 == (1 if me == 0 else 6) and self.sq[two] is None:
                        out.append((sq, two, "double"))
                for df in (-1, 1):
                    t = step(sq, df, dr)
                    if t is None:
                        continue
                    if colour(self.sq[t]) == 1 - me:
                        out.append((sq, t, ""))
                    elif t == self.ep:
                        out.append((sq, t, "ep"))
            elif kind in "NK":
                for d in KNIGHT if kind == "N" else KING:
                    t = step(sq, *d)
                    if t is not None and colour(self.sq[t]) != me:
                        out.append((sq, t, ""))
            else:
                dirs = {"B": BISHOP, "R": ROOK, "Q": BISHOP + ROOK}[kind]
                for d in dirs:
                    t = step(sq, *d)
                    while t is not None:
                        if colour(self.sq[t]) == me:
                            break
                        out.append((sq, t, ""))
                        if self.sq[t] is not None:
                            break
                        t = step(t, *d)
        home = 0 if me == 0 else 56
        k, q = ("K", "Q") if me == 0 else ("k", "q")
        if not self.attacked(home + 4, 1 - me):
            if k in self.castle and all(self.sq[home + f] is None for f in (5, 6)):
                if not self.attacked(home + 5, 1 - me):
                    out.append((home + 4, home + 6, "o-o"))
            if q in self.castle and all(self.sq[home + f] is None for f in (1, 2, 3)):
                if not self.attacked(home + 3, 1 - me):
                    out.append((home + 4, home + 2, "o-o-o"))
        return out

    def make(self, move):
        f, t, kind = move
        me = self.side
        piece = self.sq[f]
        self.sq[t], self.sq[f] = piece, None
        if kind == "ep":
            self.sq[t - 8 if me == 0 else t + 8] = None
        if kind == "o-o":
            self.sq[t - 1], self.sq[t + 1] = self.sq[t + 1], None
        if kind == "o-o-o":
            self.sq[t + 1], self.sq[t - 2] = self.sq[t - 2], None
        if piece.upper() == "P" and t // 8 in (0, 7):
            raise ValueError("promotion in an opening line")
        self.ep = (f + t) // 2 if kind == "double" else None
        for sq, rights in ((0, "Q"), (7, "K"), (4, "KQ"), (56, "q"), (63, "k"), (60, "kq")):
            if sq in (f, t):
                self.castle -= set(rights)
        self.side = 1 - me

    def legal_moves(self):
        legal = []
        for move in self.pseudo_moves():
            saved = (self.sq[:], self.side, set(self.castle), self.ep)
            self.make(move)
            king = self.sq.index("K" if saved[1] == 0 else "k")
            if not self.attacked(king, self.side):
                legal.append(move)
            self.sq, self.side, self.castle, self.ep = saved
        return legal


SAN = re.compile(r"^([NBRQK])?([a-h])?([1-8])?(x)?([a-h][1-8])$")


def find_move(board, san):
    text = san.rstrip("+#!?")
    legal = board.legal_moves()
    if text in ("O-O", "O-O-O"):
        matches = [m for m in legal if m[2] == text.lower()]
    else:
        m = SAN.match(text)
        if not m:
            raise ValueError(f"unreadable move {san}")
        piece, from_file, from_rank, capture, to = m.groups()
        piece = piece or "P"
        to = square(to)
        matches = []
        for mv in legal:
            f, t, kind = mv
            if t != to or board.sq[f].upper() != piece or kind in ("o-o", "o-o-o"):
                continue
            if from_file and FILES[f % 8] != from_file:
                continue
            if from_rank and str(f // 8 + 1) != from_rank:
                continue
            takes = board.sq[t] is not None or kind == "ep"
            if takes != bool(capture):
                raise ValueError(f"{san}: capture sign does not match the board")
            matches.append(mv)
    if len(matches) != 1:
        raise ValueError(f"{san}: {len(matches)} legal moves match")
    return matches[0]


def convert(moves):
    board = Board()
    words = []
    for san in moves:
        move = find_move(board, san)
        words.append(move[2] if move[2] in ("o-o", "o-o-o") else name(move[0]) + name(move[1]))
        board.make(move)
    return words


def main():
    source, target = sys.argv[1], sys.argv[2]
    out = [
        "; Pawnlore opening book: one opening line per text line, in coordinate",
        "; notation, each ended by the name of the opening after a semicolon.",
    ]
    seen = set()
    failed = False
    for number, text in enumerate(open(source, encoding="utf-8"), 1):
        text = text.strip()
        if not text or text.startswith("#"):
            continue
        label, _, body = text.partition("|")
        moves = [w for w in re.sub(r"\d+\.", " ", body).split()]
        try:
            words = convert(moves)
        except ValueError as error:
            print(f"{source}:{number}: {error}", file=sys.stderr)
            failed = True
            continue
        if not 8 <= len(words) <= 16:
            print(f"{source}:{number}: {len(words)} plies", file=sys.stderr)
            failed = True
        key = " ".join(words)
        if key in seen:
            print(f"{source}:{number}: repeated line", file=sys.stderr)
            failed = True
        seen.add(key)
        out.append(f"{key} ; {label.strip()}")
    if failed:
        sys.exit(1)
    with open(target, "w", encoding="ascii", newline="\n") as book:
        book.write("\n".join(out) + "\n")
    print(f"{len(out) - 2} opening lines written to {target}")


if __name__ == "__main__":
    main()
