// Command decks and auxiliary files of the two boundary-layer solver runs of
// one body.
#pragma once

namespace tarvik {

// Writes part1_body_<i>.ec, part2_body_<i>.ec, velVyrn_<i>_p1.aux and
// velVyrn_<i>_p2.aux into the solver folder, copied from the templates
// "generic_ec_file.ec" (lines 1..72) and "generic_aux_file.aux" of that folder
// with the lines of the body's sizes, split index, stagnation shifts and file
// names replaced, and the 13 requested result variables appended to each
// deck. Uses bodies(i).nChord, nSpan, iStag and blStagShiftP1/P2. A template
// that cannot be opened stops the run with a message.
void WRITEBLINPUT(int i);

}  // namespace tarvik
