#pragma once
// Player and board names from the league's mail, made fit to show.
//
// A name is taken as the door takes a caller's name from the BBS: bytes
// 0x00-0x1F and 0x7F become blanks (they would move a caller's cursor or
// ring a bell), blanks around it go, letters are upper case. Bytes
// 0x80-0xFF are code page 437 letters (a caller may be called MÜLLER) and
// stay: the league page goes out through the door's character set layer,
// which gives a UTF-8 terminal the letter itself and a CP437 terminal the
// byte it draws as that letter, so no such byte ever reaches a screen as a
// control.
//
// The bulletins are different: the BBS shows LEAGUE.ASC and LEAGUE.ANS byte
// for byte to whatever terminal its caller has, and to an 8-bit terminal
// 0x80-0x9F are controls (0x9B starts a command as ESC [ does), and 0xFF is
// a telnet command on a link the BBS does not escape. There the name's
// 0x80-0x9F and 0xFF are written as the plain letter they stand for (Ü as U),
// one byte for one, so columns stay where they were.
#include <string>
#include <string_view>

namespace rb::league {

// A name as the league keeps and shows it: no control byte, trimmed, upper
// case. Empty when nothing is left.
std::string league_name(std::string_view raw);

// A text as written where it is shown byte for byte (the bulletin files,
// the sysop's terminal): 0x80-0x9F and 0xFF as the plain letters they stand
// for.
std::string for_raw_screen(std::string_view name);

}  // namespace rb::league
