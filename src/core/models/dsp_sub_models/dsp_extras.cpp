#include "models/dsp_sub_models/dsp_extras.h"

// Sub-records and their lists are values: the copy shares nothing with the source.
Extras Extras::from(const Extras& source) { return source; }
