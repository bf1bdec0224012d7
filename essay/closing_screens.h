// The end of a completed application: thanks, the portfolio request for the
// roles that make art, and where to send the application; under the door
// wrapper, word that the group has it already, and whom to ask.
#pragma once

void FINISH_APP();
