// The end of a completed application: thanks, the portfolio request for the
// roles that make art, and where to send the application.
#pragma once

void FINISH_APP();
