#pragma once
// The evaluator's 64 attack bytes of one side, held as eight sets: set k holds the
// squares whose byte has bit k. One attack of a kind on a whole attack set costs a few
// word operations (the +1 ripples its carry up through the sets, with the byte's 8-bit
// wrap), and the terms test sets of squares at once; a single byte is gathered from the
// eight sets. Its owner, the evaluator, rewrites it in every computing evaluation.

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "board/Global.h"

namespace vexilo {

class AttackBytes {
public:
    // The bit numbers of the attacker kinds (see Evaluation2.h for the byte's layout).
    static constexpr std::size_t PAWN_PLANE = 3, MINOR_PLANE = 4, ROOK_PLANE = 5, QUEEN_PLANE = 6, KING_PLANE = 7;

    // The byte of square sq (0..63).
    std::uint8_t operator[](std::size_t sq) const {
        unsigned b = 0;
        for (std::size_t k = 0; k < 8; ++k) b |= static_cast<unsigned>((planes[k] >> sq) & 1) << k;
        return static_cast<std::uint8_t>(b);
    }
    // The same; a square outside the board throws std::out_of_range.
    std::uint8_t at(std::size_t sq) const {
        if (sq >= 64) [[unlikely]]
            throw std::out_of_range("attack byte square out of range");
        return (*this)[sq];
    }
    void set(std::size_t sq, std::uint8_t value) {
        for (std::size_t k = 0; k < 8; ++k)
            planes[k] = (planes[k] & ~(Bitboard{1} << sq)) | (Bitboard{(value >> k) & 1u} << sq);
    }
    void fill(std::uint8_t value) {
        for (std::size_t k = 0; k < 8; ++k) planes[k] = (value >> k) & 1u ? ~Bitboard{0} : 0;
    }
    // One attack of the kind on every square of squares: 1 added to each byte (8-bit
    // wrap), then the kind bit ORed in.
    void add(Bitboard squares, int kindBit) {
        Bitboard carry = squares;
        for (std::size_t k = 0; k < 8 && carry != 0; ++k) {
            const Bitboard next = planes[k] & carry;
            planes[k] ^= carry;
            carry = next;
        }
        const auto kind = static_cast<std::uint8_t>(kindBit);
        for (std::size_t k = 0; k < 8; ++k)
            if ((kind >> k) & 1u) planes[k] |= squares;
    }
    // The squares whose byte has bit k (0..7).
    Bitboard plane(std::size_t k) const { return planes[k]; }
    // Squares with a nonzero byte, and with a byte that reads positive as signed.
    Bitboard nonZero() const {
        return planes[0] | planes[1] | planes[2] | planes[3] | planes[4] | planes[5] | planes[6] | planes[7];
    }
    Bitboard positive() const {
        return (planes[0] | planes[1] | planes[2] | planes[3] | planes[4] | planes[5] | planes[6]) & ~planes[7];
    }
    // The squares where this side's byte, read as signed, is greater than other's: the
    // bytes compared bit by bit from the top, the sign bit counting the other way.
    Bitboard greaterSigned(const AttackBytes& other) const {
        Bitboard greater = other.planes[7] & ~planes[7];
        Bitboard equal = ~(planes[7] ^ other.planes[7]);
        for (std::size_t k = 7; k-- > 0;) {
            greater |= equal & planes[k] & ~other.planes[k];
            equal &= ~(planes[k] ^ other.planes[k]);
        }
        return greater;
    }
    // Fresh bytes from a side's two pawn attack sets: the count of pawn attacks and the
    // pawn bit where there is one, 0 elsewhere.
    void setPawns(Bitboard left, Bitboard right) {
        planes = {left ^ right, left & right, 0, left | right, 0, 0, 0, 0};
    }

private:
    std::array<Bitboard, 8> planes{};
};

}  // namespace vexilo
