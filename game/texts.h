// The program's texts on the text console, in code page 850.
#pragma once

#include "platform/cp850.h"

namespace texts {

inline constexpr cp850::Cp850Text kHelpTitle{"BRIMvolt  VALOREs INTEIROS PARA A BOLINA"};
// The number entered becomes the milliseconds waited in each match tick, so a smaller value gives
// a faster game: 10 waits half as long as 20.
inline constexpr cp850::Cp850Text kHelpDelay{"QUANTo MAIS BOLINA MENOR O BALOR"};
inline constexpr cp850::Cp850Text kHelpPlayer1{
    "TECLAS BRIM1 - CIMA E, BAIXO D, ESQ. S, DIR. F, SPEED Q, TRAVA A"};
inline constexpr cp850::Cp850Text kHelpPlayer2{
    "TECLAS BRIM2 - CIMA 8, BAIXO 5, ESQ. 4, DIR. 6, SPEED 0, TRAVA ., (KEYPAD)"};
inline constexpr cp850::Cp850Text kHelpPlayer3{
    "TECLAS BRIM3 -CURSOR PARA DIRECCIONAR, INSERT BOLINA, HOME TRABA"};
inline constexpr cp850::Cp850Text kHelpPlayer4{
    "TECLAS BRIM4 - CIMA I, BAIXO K, ESQ. J, DIR. L, SPEED ,, TRAVA M"};
// With Caps Lock on, the K key arrives as a capital, which turns cycle 3 left instead of cycle 4
// down.
inline constexpr cp850::Cp850Text kHelpCapsLock{"DESLIGUA O CAPSLOCK SEU MONGA"};
// Written with WriteText, not WriteTextLine, so the number is typed after the dots.
inline constexpr cp850::Cp850Text kDelayPrompt{"BOLINA DESEJADA PARA JOGAR........"};

inline constexpr cp850::Cp850Text kFarewellMaker{"Tavesk-Ware®"};
inline constexpr cp850::Cp850Text kFarewellMotto{"Esperai pela Brim, que a Brim espera por vós"};

}  // namespace texts
