#pragma once
// Kind 0: the QV5310 family (display name "QV5330", chip id 0x5330,
// configuration type "ISP610"; codes in link/codes.h, kQV5310Codes).
#include "link/deviceisp.h"

namespace qv {

extern const IspChipDesc kQV5310Desc;

class TMyIspDevQV5310 : public TMyIspDev {
public:
    TMyIspDevQV5310() : TMyIspDev(kQV5310Desc) {}
};

}  // namespace qv
