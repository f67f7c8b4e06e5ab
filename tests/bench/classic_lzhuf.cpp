/*
 * Compresses a byte span with greedy LZ77 over a 4096-byte ring, handing literals and copies to
 * lzh::SymbolCoder, and decodes such a stream with adaptive Huffman tables kept in module-level
 * arrays. ClassicEncode keeps the ring in the finder's Text, deleting the oldest position from the
 * tree before overwriting it and inserting each new one. Both sides start with spaces before
 * position N-F, so early copies may reference them. The decoder's tables, bit buffer and window
 * are globals that Decode resets, so two decodes must not run concurrently; Io supplies the byte
 * reads and writes.
 */
#include "tests/bench/classic_lzhuf.h"

#include "payload/lzh_model.h"
#include "payload/lzh_symbol_coder.h"

#include <cstring>
#include <memory>

namespace {

constexpr int N = 4096;      // window
constexpr int F = 60;        // longest copy
constexpr int Threshold = 2; // copies are longer than this
// Nil is N, so Left and Up have N+1 entries and writes through a Nil child (Up[Left[p]] = r) land
// in spare slot N.
constexpr int Nil = N;       // no node

// The match finder: every window position is a node of a binary search tree of the strings starting there,
// with one tree per first byte.
class BinaryTreeFinder {
public:
    // Right[N+1..N+256] are the tree roots, one per first byte; Up == Nil marks a position in no
    // tree, which Delete skips.
    BinaryTreeFinder() {
        for (int i = N + 1; i <= N + 256; ++i) Right[i] = Nil;
        for (int i = 0; i < N; ++i) Up[i] = Nil;
    }

    // The F-1 extra bytes mirror the window's first F-1 bytes (kept by ClassicEncode), so Text[p +
    // i] with i < F never needs wrapping.
    std::uint8_t Text[N + F - 1] = {};
    int MatchPosition = 0; // as a distance: the copy starts MatchPosition + 1 bytes back
    int MatchLength = 0;

    // Descends from the root for key[0]; cmp starts at 1 so the first step takes the root's right
    // link. The whole tree shares the first byte, so comparison starts at i = 1 and i counts equal
    // bytes.
    void Insert(int r) {
        int cmp = 1;
        const std::uint8_t* key = &Text[r];
        int p = N + 1 + key[0];
        Right[r] = Left[r] = Nil;
        MatchLength = 0;
        for (;;) {
            if (cmp >= 0) {
                if (Right[p] != Nil) {
                    p = Right[p];
                } else {
                    Right[p] = r;
                    Up[r] = p;
                    return;
                }
            } else {
                if (Left[p] != Nil) {
                    p = Left[p];
                } else {
                    Left[p] = r;
                    Up[r] = p;
                    return;
                }
            }
            int i = 1;
            for (; i < F; ++i)
                if ((cmp = key[i] - Text[p + i]) != 0) break;
            if (i > Threshold) {
                // Example: r = 10, p = 4090 gives (-4080 & 4095) - 1 = 15, a copy starting 16
                // bytes back.
                const int distance = ((r - p) & (N - 1)) - 1;
                if (i > MatchLength) {
                    MatchPosition = distance;
                    if ((MatchLength = i) >= F) break;
                } else if (i == MatchLength && distance < MatchPosition) {
                    // Of equal copies the nearer one: its position code is no longer, often shorter.
                    MatchPosition = distance;
                }
            }
        }
        // A full-length match: r takes p's place in the tree.
        Up[r] = Up[p];
        // Only reached after an F-byte match: p's string equals r's, so r replaces p and p leaves
        // the tree.
        Left[r] = Left[p];
        Right[r] = Right[p];
        Up[Left[p]] = r;
        Up[Right[p]] = r;
        if (Right[Up[p]] == p)
            Right[Up[p]] = r;
        else
            Left[Up[p]] = r;
        Up[p] = Nil;
    }

    // With two children, the rightmost node of the left subtree takes p's place.
    void Delete(int p) {
        if (Up[p] == Nil) return;
        int q;
        if (Right[p] == Nil) {
            q = Left[p];
        } else if (Left[p] == Nil) {
            q = Right[p];
        } else {
            q = Left[p];
            if (Right[q] != Nil) {
                do q = Right[q];
                while (Right[q] != Nil);
                Right[Up[q]] = Left[q];
                Up[Left[q]] = Up[q];
                Left[q] = Left[p];
                Up[Left[p]] = q;
            }
            Right[q] = Right[p];
            Up[Right[p]] = q;
        }
        Up[q] = Up[p];
        if (Right[Up[p]] == p)
            Right[Up[p]] = q;
        else
            Left[Up[p]] = q;
        Up[p] = Nil;
    }

private:
    int Left[N + 1] = {};
    int Right[N + 257] = {};
    int Up[N + 1] = {};
};

} // namespace

std::vector<std::uint8_t> ClassicEncode(std::span<const std::uint8_t> input) {
    lzh::SymbolCoder coder; // the same adaptive coding, without the classic's 16-bit code limit
    auto finder = std::make_unique<BinaryTreeFinder>();
    std::uint8_t* const text = finder->Text;
    std::size_t next = 0;
    const auto getc = [&]() -> int { return next < input.size() ? input[next++] : -1; };

    int s = 0;
    // s is the oldest position, overwritten next; r is the current position, F bytes ahead of s...
    // plus the spaces' span.
    int r = N - F;
    std::memset(text, ' ', static_cast<std::size_t>(r));
    int len = 0;
    for (int c; len < F && (c = getc()) != -1; ++len) text[r + len] = static_cast<std::uint8_t>(c);
    // The F space positions just before r go into the tree so the first bytes can match them.
    for (int i = 1; i <= F; ++i) finder->Insert(r - i);
    finder->Insert(r);
    while (len > 0) {
        // Near the end fewer than MatchLength bytes remain, so the copy is clamped to len.
        if (finder->MatchLength > len) finder->MatchLength = len;
        if (finder->MatchLength <= Threshold) {
            // Copies of Threshold bytes or fewer go out as one literal and advance by one.
            finder->MatchLength = 1;
            coder.PutLiteral(text[r]);
        } else {
            coder.PutCopy(finder->MatchLength, finder->MatchPosition);
        }
        const int last = finder->MatchLength;
        int i = 0;
        for (int c; i < last && (c = getc()) != -1; ++i) {
            finder->Delete(s);
            text[s] = static_cast<std::uint8_t>(c);
            if (s < F - 1) text[s + N] = static_cast<std::uint8_t>(c);
            s = (s + 1) & (N - 1);
            r = (r + 1) & (N - 1);
            finder->Insert(r);
        }
        // Input has ended: the window still slides, len shrinks, and only positions with bytes
        // left are inserted.
        while (i++ < last) {
            finder->Delete(s);
            s = (s + 1) & (N - 1);
            r = (r + 1) & (N - 1);
            if (--len) finder->Insert(r);
        }
    }
    return coder.Finish();
}

namespace {

// The classic decoder's structure: module-level tables of int, a bit fetch that tests for a refill on every
// bit, a tree update on every symbol.
constexpr int T = lzh::NodeCount;
constexpr int R = lzh::Root;
constexpr int NChar = lzh::SymbolCount;
constexpr unsigned MaxFreq = 0x8000;

unsigned freq[T + 1];
int prnt[T + NChar];
int son[T];
unsigned getbuf;
unsigned getlen;
std::uint8_t text_buf[N];

// Leaves 0..NChar-1 mark themselves with son >= T; internal nodes pair consecutive nodes upward to
// R. freq[T] = 0xffff stops update's scan, and prnt[R] = 0 ends its climb.
void StartHuff() {
    int i, j;
    for (i = 0; i < NChar; i++) {
        freq[i] = 1;
        son[i] = i + T;
        prnt[i + T] = i;
    }
    i = 0;
    j = NChar;
    while (j <= R) {
        freq[j] = freq[i] + freq[i + 1];
        son[j] = i;
        prnt[i] = prnt[i + 1] = j;
        i += 2;
        j++;
    }
    freq[T] = 0xffff;
    prnt[R] = 0;
}

// When the root count reaches MaxFreq: leaves move to the front with halved counts rounded up,
// internal nodes are rebuilt by inserting each sum in ascending freq order, then parents are
// recomputed.
void reconst() {
    int i, j, k;
    unsigned f, l;
    for (i = j = 0; i < T; i++) {
        if (son[i] >= T) {
            freq[j] = (freq[i] + 1) / 2;
            son[j] = son[i];
            j++;
        }
    }
    for (i = 0, j = NChar; j < T; i += 2, j++) {
        k = i + 1;
        f = freq[j] = freq[i] + freq[k];
        for (k = j - 1; f < freq[k]; k--) {}
        k++;
        l = static_cast<unsigned>(j - k);
        std::memmove(&freq[k + 1], &freq[k], l * sizeof freq[0]);
        freq[k] = f;
        std::memmove(&son[k + 1], &son[k], l * sizeof son[0]);
        son[k] = i;
    }
    for (i = 0; i < T; i++) {
        if ((k = son[i]) >= T)
            prnt[k] = i;
        else
            prnt[k] = prnt[k + 1] = i;
    }
}

// Increments counts from leaf to root; when a count exceeds its right neighbour, the node swaps
// with the last node of smaller count, keeping freq non-decreasing.
void update(int c) {
    int i, j, l;
    unsigned k;
    if (freq[R] == MaxFreq) reconst();
    c = prnt[c + T];
    do {
        k = ++freq[c];
        if (k > freq[l = c + 1]) {
            while (k > freq[++l]) {}
            l--;
            freq[c] = freq[l];
            freq[l] = k;
            i = son[c];
            prnt[i] = l;
            if (i < T) prnt[i + 1] = l;
            j = son[l];
            son[l] = i;
            prnt[j] = c;
            if (j < T) prnt[j + 1] = c;
            son[c] = j;
            c = l;
        }
    } while ((c = prnt[c]) != 0);
}

template <class Io> struct ClassicDecoder {
    Io io;

    // getbuf holds valid bits from bit 15 down; with getlen = 3 the next byte is shifted by 5 into
    // bits 12..5.
    void Fill() {
        while (getlen <= 8) {
            getbuf |= static_cast<unsigned>(io.Get()) << (8 - getlen);
            getlen += 8;
        }
    }

    int GetBit() {
        Fill();
        const unsigned i = getbuf;
        getbuf = (getbuf << 1) & 0xFFFF;
        getlen--;
        return static_cast<int>(i >> 15);
    }

    int GetByte() {
        Fill();
        const unsigned i = getbuf;
        getbuf = (getbuf << 8) & 0xFFFF;
        getlen -= 8;
        return static_cast<int>(i >> 8);
    }

    // For internal c, son[c] is the left child and son[c] + 1 the right, so each bit chooses
    // between them.
    int DecodeChar() {
        unsigned c = static_cast<unsigned>(son[R]);
        while (c < T) {
            c += static_cast<unsigned>(GetBit());
            c = static_cast<unsigned>(son[c]);
        }
        c -= T;
        update(static_cast<int>(c));
        return static_cast<int>(c);
    }

    int DecodePosition() {
        // The first byte selects the upper six bits and the code length; length minus two further
        // bits are shifted in, and the low six bits of i complete the distance.
        unsigned i = static_cast<unsigned>(GetByte());
        const unsigned c = static_cast<unsigned>(lzh::DistanceCodes.Upper[i]) << 6;
        unsigned j = lzh::DistanceCodes.CodeLength[i];
        j -= 2;
        while (j--) i = (i << 1) + static_cast<unsigned>(GetBit());
        return static_cast<int>(c | (i & 0x3f));
    }

    void Decode(std::int32_t textsize) {
        getbuf = 0;
        getlen = 0;
        StartHuff();
        for (int i = 0; i < N - F; i++) text_buf[i] = ' ';
        int r = N - F;
        for (std::int32_t count = 0; count < textsize;) {
            int c = DecodeChar();
            if (c < 256) {
                io.Put(c);
                text_buf[r++] = static_cast<std::uint8_t>(c);
                r &= (N - 1);
                count++;
            } else {
                // Mirrors the encoder's distance: the copy starts DecodePosition() + 1 bytes back.
                const int i = (r - DecodePosition() - 1) & (N - 1);
                // Symbol 256 is the shortest copy: 256 - 255 + 2 = 3 bytes.
                const int j = c - 255 + Threshold;
                for (int k = 0; k < j; k++) {
                    c = text_buf[(i + k) & (N - 1)];
                    io.Put(c);
                    text_buf[r++] = static_cast<std::uint8_t>(c);
                    r &= (N - 1);
                    count++;
                }
            }
        }
    }
};

struct StdioIo {
    std::FILE* In;
    std::FILE* Out;
    int Get() {
        const int c = std::getc(In);
        // End of input reads as zero, so decoding continues on zero bits until textsize bytes are
        // written.
        return c < 0 ? 0 : c;
    }
    void Put(int c) { std::putc(c, Out); }
};

struct ProcIo {
    LzhReadProc Read;
    LzhWriteProc Write;
    int Get() {
        std::uint8_t byte = 0;
        std::uint16_t actual = 0;
        Read(&byte, 1, actual);
        // A short read counts as a zero byte, as in StdioIo.
        return actual == 1 ? byte : 0;
    }
    void Put(int c) {
        const std::uint8_t byte = static_cast<std::uint8_t>(c);
        std::uint16_t actual = 0;
        Write(&byte, 1, actual);
    }
};

} // namespace

void ClassicDecodeStdio(std::int32_t length, std::FILE* in, std::FILE* out) {
    ClassicDecoder<StdioIo>{StdioIo{in, out}}.Decode(length);
}

void ClassicDecodeProcs(std::int32_t length, LzhReadProc read, LzhWriteProc write) {
    ClassicDecoder<ProcIo>{ProcIo{read, write}}.Decode(length);
}
