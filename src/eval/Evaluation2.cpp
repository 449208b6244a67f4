#include "eval/Evaluation2.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <system_error>

#include "uci/Console.h"

namespace vexilo {

namespace {

// Product in 32-bit wrap-around arithmetic.
int wrapMul(int a, int b) {
    return static_cast<int>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}

}  // namespace

Evaluation2::Evaluation2() { chessBoard = &Board::getInstance(); }

void Evaluation2::setUp() {
    // 1. The pawn cache, then the evaluation cache, at the current size settings.
    PawnTable = std::make_unique<TransTable>(Global::PawnHASHSIZE, TransTable::PAWN_CACHE);
    EvalTable = std::make_unique<TransTable>(Global::EvalHASHSIZE, TransTable::EVAL_CACHE);
    // 2. The weight tables are compile-time constants; the king tables come last.
    Helper = &MoveHelper::getInstance();
}

void Evaluation2::clearEvalHash() {
    if (EvalTable) EvalTable->clearEvalHash();
}

void Evaluation2::clearPawnHash() {
    if (PawnTable) PawnTable->clearPawnHash();
}

// Each cache is freed before its successor is made: only one is ever held.
void Evaluation2::reSizeEvalHash() {
    EvalTable.reset();
    EvalTable = std::make_unique<TransTable>(Global::EvalHASHSIZE, TransTable::EVAL_CACHE);
}

void Evaluation2::reSizePawnHash() {
    PawnTable.reset();
    PawnTable = std::make_unique<TransTable>(Global::PawnHASHSIZE, TransTable::PAWN_CACHE);
}

int Evaluation2::getEval(int side) {
    if (chessBoard == nullptr || !EvalTable || !PawnTable) [[unlikely]]
        throw std::logic_error("evaluator used before its set-up");
    Board& board = *chessBoard;
    // 1. Evaluation cache. It holds the score from Black's point of view, so either
    //    side reads it back with its own sign.
    const std::uint64_t key = board.hashValue;
    const int evalIndex = EvalTable->index(key);
    if (EvalTable->hasEvalHash(evalIndex, key)) return wrapMul(side, EvalTable->getEvalValue(evalIndex));

    // 2. Material; a drawn material set scores 0 and is not cached.
    material = board.GetRawMaterialScore();
    if (material > 100000) return 0;

    // 3. End-game coefficient: 0 with all pieces on, 1 in the late end game, negative
    //    beyond the starting material.
    endGameCoefficient = std::min(1.0, (8000 - board.totalValue) / 6600.0);

    // 4. Totals summed by the terms below start at 0.
    tempo = 0;
    noWhitePawns = 0;
    noBlackPawns = 0;
    weakAttackScore = 0;
    centre = 0;
    mobility = 0;
    develop = 0;
    castle = 0;
    trapped = 0;
    wkingSafety = 0;
    bkingSafety = 0;
    endKingSafety = 0;

    // 5. Development and castle states.
    setDevelopmentBonus();
    // 6. Fresh attack bytes.
    WB.fill(0);
    BB.fill(0);
    // 7. Pawn attacks, pawn centre control and mobility, pawn counts.
    setPawnAttack();
    // 8. Pawn-file words, pawn structure and passed pawns (pawn cache).
    setPawnStructure();
    // 9. Kings: squares, zones, king attacks.
    setWKingEval();
    setBKingEval();
    // 10. Trapped bishops and rooks.
    setTrapPenalties();
    // 11. Piece terms, White's then Black's for each kind.
    knightEval = getWKnightEval();
    knightEval += getBKnightEval();
    queenEval = getWQueenEval();
    queenEval += getBQueenEval();
    bishopEval = getWBishopEval();
    bishopEval += getBBishopEval();
    rookEval = getWRookEval();
    rookEval += getBRookEval();
    // 12. Passed pawns.
    passScore = GetWhitePassedPawnScore(passedPawns);
    passScore += GetBlackPassedPawnScore(passedPawns);
    // 13. Tempo and hung pieces count for the side named.
    if (side == 1) {
        tempo = TEMPO_BONUS;
        hungPenalty = blackHungPieces();
    } else {
        tempo = -TEMPO_BONUS;
        hungPenalty = whiteHungPieces();
    }
    // 14. King safety while material is plentiful, the end-game king term after.
    if (board.totalValue <= 2500) {
        endKingSafety = getEndGameKing();
    } else {
        wkingSafety = getKingSafetyWhite();
        bkingSafety = getKingSafetyBlack();
    }
    // 15. The sum, from Black's point of view, then for the side named.
    const int sum = pawnScore + material + mobility + centre + develop + castle + trapped + wkingSafety +
                    bkingSafety + endKingSafety + tempo + hungPenalty + passScore + bishopEval + knightEval +
                    rookEval + queenEval;
    finalScore = wrapMul(side, sum);
    // 16. Cache Black's point of view.
    EvalTable->addEvalHash(evalIndex, key, sum);
    return finalScore;
}

template <bool White>
int Evaluation2::hungPieces() {
    const Board& board = *chessBoard;
    const AttackBytes& ours = White ? WB : BB;
    const AttackBytes& theirs = White ? BB : WB;
    const Bitboard pieces = White ? board.whitepieces & ~board.whiteking : board.blackpieces & ~board.blackking;
    // 1. Attacked, and the enemy king not among the attackers (the byte reads positive).
    const Bitboard attacked = pieces & theirs.positive();
    // 2. Attacked and undefended.
    const Bitboard undefended = attacked & ~ours.nonZero();
    // 3. Defended, but attacked by something cheaper; a defended pawn is never hung.
    const Bitboard byPawn = theirs.plane(PAWN_PLANE);
    const Bitboard byMinor = byPawn | theirs.plane(MINOR_PLANE);
    const Bitboard byRook = byMinor | theirs.plane(ROOK_PLANE);
    const Bitboard rooks = White ? board.whiterooks : board.blackrooks;
    const Bitboard minors =
        White ? board.whiteknights | board.whitebishops : board.blackknights | board.blackbishops;
    const Bitboard queens = White ? board.whitequeen : board.blackqueen;
    const Bitboard cheaper = (rooks & byMinor) | (minors & byPawn) | (queens & byRook);
    const int hung = std::popcount(undefended) + std::popcount(attacked & ~undefended & cheaper);
    const int penalty = hung == 2 ? HUNG_PENALTY : (hung > 2 ? 2 * HUNG_PENALTY : 0);
    return White ? penalty : -penalty;
}

int Evaluation2::whiteHungPieces() { return hungPieces<true>(); }

int Evaluation2::blackHungPieces() { return hungPieces<false>(); }

std::string Evaluation2::formatCoefficient(double value) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    std::string out(text, result.ptr);
    if (out.find('.') == std::string::npos) out += ".0";
    return out;
}

std::array<std::string, 20> Evaluation2::termLines() {
    const int total = chessBoard != nullptr ? chessBoard->totalValue : 0;
    return {"score is " + std::to_string(finalScore),
            "material is " + std::to_string(material),
            "pawn score is " + std::to_string(pawnScore),
            "weak attack is " + std::to_string(weakAttackScore),
            "mobility is " + std::to_string(mobility),
            "center is " + std::to_string(centre),
            "develop is " + std::to_string(develop),
            "castle is " + std::to_string(castle),
            "trapped is " + std::to_string(trapped),
            "whtie king safety is " + std::to_string(wkingSafety),
            "black king safety is " + std::to_string(bkingSafety),
            "tempo is " + std::to_string(tempo),
            "hung is " + std::to_string(hungPenalty),
            "pass score is " + std::to_string(passScore),
            "bishop eval is " + std::to_string(bishopEval),
            "knight eval is " + std::to_string(knightEval),
            "rook eval is " + std::to_string(rookEval),
            "queen eval is " + std::to_string(queenEval),
            "end game coefficient is " + formatCoefficient(endGameCoefficient),
            "total value is " + std::to_string(total)};
}

void Evaluation2::printEvalTerms() {
    for (const std::string& line : termLines()) Console::println(line);
}

}  // namespace vexilo
