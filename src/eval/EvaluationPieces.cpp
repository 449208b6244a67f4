// Development, pawn attacks, traps and the piece terms; the king terms until they move
// to their own file. Placeholders that add nothing until the terms are filled in.
#include "eval/Evaluation2.h"

namespace vexilo {

void Evaluation2::setDevelopmentBonus() {}
void Evaluation2::setPawnAttack() {}
void Evaluation2::setTrapPenalties() {}
int Evaluation2::getWKnightEval() { return 0; }
int Evaluation2::getBKnightEval() { return 0; }
int Evaluation2::getWQueenEval() { return 0; }
int Evaluation2::getBQueenEval() { return 0; }
int Evaluation2::getWBishopEval() { return 0; }
int Evaluation2::getBBishopEval() { return 0; }
int Evaluation2::getWRookEval() { return 0; }
int Evaluation2::getBRookEval() { return 0; }
void Evaluation2::setWKingEval() {}
void Evaluation2::setBKingEval() {}
int Evaluation2::getKingSafetyWhite() { return 0; }
int Evaluation2::getKingSafetyBlack() { return 0; }
int Evaluation2::getEndGameKing() { return 0; }

}  // namespace vexilo
