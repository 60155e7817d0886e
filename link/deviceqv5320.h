#pragma once
// Kind 1: the QV5320 family (display name "QV5320", chip id 0x5320,
// configuration type "ISP618"; codes in link/codes.h, kQV5320Codes). Its
// register codes carry size 4 but move 8 bytes: the transport length decides.
#include "link/deviceisp.h"

namespace qv {

extern const IspChipDesc kQV5320Desc;

class TMyIspDevQV5320 : public TMyIspDev {
public:
    TMyIspDevQV5320() : TMyIspDev(kQV5320Desc) {}
};

}  // namespace qv
