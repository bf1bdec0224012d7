// Each role's own questions, asked after the common ones and before the
// essay, in the order they are asked. The role table (form/roles.h) names
// each role's list; a new role's list goes here.
#pragma once

#include "form/questions.h"

inline constexpr Question ARTIST_QUESTIONS[] = {
    typed("How long have you been doing artwork?", "Time Doing Art      : "),
    typed("What types of art do you draw?", "Types Of Art        : "),
    typed("What (in your opinion) is your best Ansi/Vga/(?) ?", "Best Ansi/Vga/(?)   : "),
    typed("Are you or have you taken any art clases in school?", "Taken Art Classes   : "),
    typed("How long does it normally take you to draw something?", "Time Takes To Draw  : "),
};

inline constexpr Question MUSICIAN_QUESTIONS[] = {
    typed("What instruments do you play; How long?", "Instruments Played  : "),
    typed("What types of musical experience do you have?", "Musical Experience  : "),
    typed("How long have you been composing?", "Time Composing      : "),
    typed("What is your preferred format (.mod, .stm, .669, etc.)?", "Preferred Format    : "),
};

inline constexpr Question WRITER_QUESTIONS[] = {
    typed("Are you sane?", "Are You Sane        : "),
    typed("What urges most often overtake you?", "Urges That Overtake : "),
    typed("Who are your favorite authors?", "Favorite Authors    : "),
    typed("How often do you get inspired?", "Often Gets Inspired : "),
    typed("Have you ever taken classes to improve your writing?", "Classes Taken       : "),
    typed("What is (in your opinion) your best piece?", "Best Piece          : "),
};

inline constexpr Question CODER_QUESTIONS[] = {
    typed("How long have you been programming?", "How Long Programming: "),
    typed("Are you or have you taken programming classes in school?", "Programming Classes : "),
    typed("What types of effects can you code?", "Effects Can Code    : "),
    typed("What (in your opinion) is your best accomplishment?", "Best Accomplishment : "),
};

inline constexpr Question COURIER_LD_FOLLOW_UPS[] = {
    follow_up("How much are you willing to spend per month?", "Willing To Spend / Month: "),
};
inline constexpr Question COURIER_QUESTIONS[] = {
    yes_no("Do you pay for Long Distance calls?", "Pays For LD Calls   : ", COURIER_LD_FOLLOW_UPS),
};

inline constexpr Question DIST_QUESTIONS[] = {
    typed("How many users do you have on your BBS?", "# Of Users          : "),
    typed("Out of them, how many are calling LD (estimate)?", "# Of LD Users       : "),
    typed("How many users are in some way or another artists (estimate)?", "# Of Artists (est)  : "),
    typed("What message networks does your BBS carry?", "Message Networks    : "),
    typed("What affiliations does your BBS (not you) have?", "BBS's Affiliations  : "),
    typed("What is the main focus of your BBS?", "Main Focus Of BBS   : "),
    typed("What other areas does your BBS support?", "Other Areas         : "),
    typed("How many nodes does your BBS have?", "# Of Nodes          : "),
    typed("How many megabytes of storage does your BBS have?", "Megs Of Storage     : "),
    typed("Do you want your BBS's number hidden in Morvex site lists?", "Hide # In Lists     : "),
};
