#pragma once

namespace lyracam {

class V4l2System;

// What only tests change in the driver: where the video back end reaches the system, and a device
// count reported in place of the true one. The Lyracam_Test_* entry points and the simulation file
// set them; a driver serving a real camera has neither set.
class TestSeam
{
public:
    // A stand-in for the machine's system calls and device folders; null for the machine's own.
    static void setV4l2System(V4l2System *system);
    static V4l2System *v4l2System();

    // A count Lyracam_Enum reports whatever records it wrote, for testing the program's guard
    // against faulty drivers; `set` false lets the true count stand.
    static void setEnumCount(bool set, int count);
    // False when the true count stands.
    static bool enumCount(int *count);
};

} // namespace lyracam
