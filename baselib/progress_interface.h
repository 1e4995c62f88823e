// Progress of a long operation, shown by a window of the user interface.
//
// Library code that runs long operations (database backup and validation)
// takes this interface from its caller and never names a window.
#pragma once

class VProgressInterface
{
public:
    virtual ~VProgressInterface() = default;
    // Sets the position of the first (0) or the second (1) gauge.
    virtual void SetPosition(int gauge, int value) = 0;
};
