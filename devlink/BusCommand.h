#pragma once
// The one-byte command codes that device commands carry onto the instrument bus, with the
// names the server logs.

namespace qdx::devlink {

enum BusCommand : char {
    bcId = '0',
    bcLast = '1', // the device becomes the end of the chain
    bcClear = '2',
    bcHalt = '3',
    bcZero = '4',
    bcMove = '5',
    bcMode = '6',
    bcWhere = '7', // the default poll of every device
    bcLimit = '8',
    bcScale = '9',
    bcVers = ';',
    bcEew = '<',
    bcEer = '=',
    bcDevcap = '>',
};

// "ID", "LAST", ... "DEVCAP"; "INVLID" for any other code.
const char* busCommandName(int code);

} // namespace qdx::devlink
