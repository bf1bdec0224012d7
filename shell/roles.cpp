#include "shell/roles.h"

#include "form/questionnaires.h"
#include "shell/menu.h"

const Role ROLES[ROLE_COUNT] = {
    {ROLE_LABELS[0], "Artist", "-art.app", FILL_OUT_ARTIST, MAIN_1},
    {ROLE_LABELS[1], "Musician", "-comp.app", FILL_OUT_MUSICIAN, MAIN_2},
    {ROLE_LABELS[2], "Writer", "-lit.app", FILL_OUT_WRITER, MAIN_3},
    {ROLE_LABELS[3], "Coder", "-code.app", FILL_OUT_CODER, MAIN_4},
    {ROLE_LABELS[4], "Courier", "-cour.app", FILL_OUT_COURIER, MAIN_5},
    {ROLE_LABELS[5], "Distribution site", "-site.app", FILL_OUT_DIST, MAIN_6},
};
