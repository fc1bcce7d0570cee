#pragma once

/*
 * The lyracam camera driver: a plain C interface so the program can load the library at run time
 * and resolve every entry point by name. Integers are 32-bit signed; a handle is an opaque pointer,
 * null meaning none. Calls that report a result return 0 (or a count) on success and a negative
 * LYRACAM_E_* code on failure.
 */

#include <stddef.h>
#include <stdint.h>

#if defined(LYRACAM_BUILD)
#define LYRACAM_API __attribute__((visibility("default")))
#else
#define LYRACAM_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* One attached camera as the enumeration reports it; copied whole by its users. */
typedef struct LyracamDevice
{
    uint16_t reserved;
    uint16_t firstModelId;
    uint16_t secondModelId;
    /* Opens the device. NUL-terminated unless all 64 bytes are used. */
    char id[64];
    /* UTF-8. NUL-terminated unless all 70 bytes are used. */
    char name[70];
} LyracamDevice;

typedef struct LyracamCamera *LyracamHandle;

/* Called on a thread of the driver's own, never after Lyracam_Close has returned. */
typedef void (*LyracamEventCallback)(unsigned nEvent, unsigned type, long value, void *context);

enum
{
    LYRACAM_MAX_DEVICES = 16,

    /* nEvent values */
    LYRACAM_EVENT_IMAGE = 1, /* a picture is ready for Lyracam_PullImage */
    LYRACAM_EVENT_GONE = 2,  /* the device was unplugged; no further pictures come */

    /* option ids */
    LYRACAM_OPTION_LIST_ALL =
        1, /* 0: only USB cameras are listed (default); 1: every capture node */

    /* parameter ids */
    LYRACAM_PARAM_MODE =
        1, /* colour order of pulled pictures; 1, red-green-blue, is the only one */
    LYRACAM_PARAM_HUE = 13,
    LYRACAM_PARAM_SATURATION = 15,
    LYRACAM_PARAM_BRIGHTNESS = 16,
    LYRACAM_PARAM_CONTRAST = 17,

    /* results */
    LYRACAM_OK = 0,
    LYRACAM_E_HANDLE = -1, /* null, closed or unknown handle */
    LYRACAM_E_ARGUMENT = -2,
    LYRACAM_E_UNSUPPORTED = -3,
    LYRACAM_E_DEVICE = -4, /* the device failed or has gone */
    LYRACAM_E_STATE = -5,  /* wrong moment: no stream, no picture yet, already streaming */
};

/* The byte distance between two rows of a picture of this width. */
#define LYRACAM_ROW_BYTES(width) ((((width)*3) + 3) / 4 * 4)

LYRACAM_API int Lyracam_set_Filter(LyracamHandle h, int filter);
LYRACAM_API int Lyracam_get_Option(int option, int *value);
LYRACAM_API int Lyracam_set_Option(int option, int value);
/* Fills at most LYRACAM_MAX_DEVICES records and returns how many. */
LYRACAM_API int Lyracam_Enum(LyracamDevice *devices);
LYRACAM_API LyracamHandle Lyracam_Open(const char *id);
/* Ends the stream, waits for the event thread to finish and frees the handle. */
LYRACAM_API void Lyracam_Close(LyracamHandle h);
LYRACAM_API int Lyracam_get_Resolutions(LyracamHandle h, int index, int *width, int *height);
LYRACAM_API int Lyracam_set_eSize(LyracamHandle h, int index);
LYRACAM_API int Lyracam_get_eSize(LyracamHandle h, int *index);
LYRACAM_API int Lyracam_set_Size(LyracamHandle h, int width, int height);
LYRACAM_API int Lyracam_get_Size(LyracamHandle h, int *width, int *height);
LYRACAM_API int Lyracam_Start_StreamPushMode(LyracamHandle h, LyracamEventCallback callback,
                                             void *context);
LYRACAM_API int Lyracam_Start_StreamPullMode(LyracamHandle h, LyracamEventCallback callback,
                                             void *context);
LYRACAM_API int Lyracam_Stop_Stream(LyracamHandle h);
/*
 * Copies the newest picture: height rows of width pixels, 3 bytes a pixel in red, green, blue
 * order, LYRACAM_ROW_BYTES(width) bytes apart, the last row being the top of the picture. Writes
 * exactly that many bytes and the two sizes on success, and nothing at all on failure.
 */
LYRACAM_API int Lyracam_PullImage(LyracamHandle h, void *buffer, int *width, int *height);
LYRACAM_API int Lyracam_Snap(LyracamHandle h, int index);
LYRACAM_API int Lyracam_range_Param(LyracamHandle h, int id, int *minimum, int *maximum,
                                    int *defaultValue);
/* The value in force, which may differ from the one set (see Lyracam_set_Param). */
LYRACAM_API int Lyracam_get_Param(LyracamHandle h, int id, int *value);
/*
 * Values outside the parameter's range are clamped; a camera control that moves in steps takes
 * the nearest step, or, when that is the step in force while the value asks to move from it, the
 * next step in the direction asked.
 */
LYRACAM_API int Lyracam_set_Param(LyracamHandle h, int id, int value);

/*
 * Test aid: a record of the calls made to the driver and of the events it sent, one line each.
 * Lyracam_Test_BeginLog empties it and starts recording; Lyracam_Test_ReadLog copies at most size
 * bytes of it (no NUL added) and returns its whole length.
 */
LYRACAM_API void Lyracam_Test_BeginLog(void);
LYRACAM_API int Lyracam_Test_ReadLog(char *buffer, int size);
/*
 * Test aid: points the video back end at a stand-in for the system calls and the sysfs and device
 * folders (a lyracam::V4l2System, see v4l2system.h); null restores the machine's own. Only code can
 * call it: nothing in the environment or on disk switches it on.
 */
LYRACAM_API void Lyracam_Test_SetV4l2System(void *system);

#ifdef __cplusplus
}

static_assert(sizeof(LyracamDevice) == 140, "LyracamDevice must stay 140 bytes");
static_assert(offsetof(LyracamDevice, firstModelId) == 2, "LyracamDevice layout");
static_assert(offsetof(LyracamDevice, secondModelId) == 4, "LyracamDevice layout");
static_assert(offsetof(LyracamDevice, id) == 6, "LyracamDevice layout");
static_assert(offsetof(LyracamDevice, name) == 70, "LyracamDevice layout");
#endif
