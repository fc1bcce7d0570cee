/*
 * Lists and opens Video4Linux cameras. scan reads each videoN entry of the sysfs class folder into
 * a V4l2Node with a stable id. enumerate filters those nodes by USB origin and the list-all
 * option, opens each one to ask whether it captures, and fills LyracamDevice records. open scans
 * again and opens the node whose id matches. All file and device access goes through the
 * V4l2System chosen by system(), so tests can redirect it.
 */
#include "v4l2backend.h"

#include "testseam.h"
#include "v4l2stream.h"
#include "v4l2system.h"

#include <linux/videodev2.h>

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

namespace lyracam {

namespace {

std::string readLine(const std::string &path)
{
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    // A missing file gives an empty string. Trailing carriage returns and spaces are stripped as
    // well as newlines.
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    return line;
}

std::string parentOf(const std::string &path)
{
    const size_t slash = path.find_last_of('/');
    // A path with no slash, or one whose only slash comes first, has no parent: "/x" gives "",
    // which leaves the node marked as not USB.
    return slash == std::string::npos || slash == 0 ? std::string() : path.substr(0, slash);
}

std::string baseName(const std::string &path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool parseHexId(const std::string &text, uint16_t *value)
{
    // At most four digits fit 16 bits; the end check below rejects trailing text, such as "12g".
    if (text.empty() || text.size() > 4)
        return false;
    char *end = nullptr;
    const unsigned long parsed = std::strtoul(text.c_str(), &end, 16);
    if (!end || *end != '\0')
        return false;
    *value = uint16_t(parsed);
    return true;
}

int nodeNumber(const std::string &node)
{
    // Skips "video"; scan keeps only names of that prefix followed by digits, so "video12" gives
    // 12, and video10 sorts after video2.
    return std::atoi(node.c_str() + 5);
}

enum class Probe
{
    Capture,
    Other,
    Unknown // exists but cannot be opened yet
};

// Opens the node only to ask what it is. A node that is still being set up (permissions not yet
// granted) or busy cannot say; it is listed when it is the device's first node, which is the
// capture node of a USB camera, so the program tries it and the next enumeration asks again.
Probe probe(V4l2System &system, const V4l2Node &node, std::string *card)
{
    const std::string path = system.deviceRoot() + "/" + node.node;
    const int fd =
        retryInterrupted([&] { return system.open(path, O_RDWR | O_NONBLOCK | O_CLOEXEC); });
    if (fd < 0)
        return (errno == EACCES || errno == EPERM || errno == EBUSY) ? Probe::Unknown
                                                                     : Probe::Other;
    v4l2_capability cap = {};
    const int result = retryInterrupted([&] { return system.ioctl(fd, VIDIOC_QUERYCAP, &cap); });
    // Once only, even when interrupted: the descriptor is released all the same.
    system.close(fd);
    if (result < 0)
        return Probe::Other;
    const unsigned int caps =
        (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
    // The card field need not end in a zero byte, so its length is bounded by the field's size.
    card->assign(reinterpret_cast<const char *>(cap.card),
                 strnlen(reinterpret_cast<const char *>(cap.card), sizeof cap.card));
    return (caps & V4L2_CAP_VIDEO_CAPTURE) && (caps & V4L2_CAP_STREAMING) ? Probe::Capture
                                                                          : Probe::Other;
}

} // namespace

V4l2System &V4l2Backend::system()
{
    V4l2System *system = TestSeam::v4l2System();
    return system ? *system : V4l2System::real();
}

int V4l2Backend::setOption(int option, int value)
{
    if (option != LYRACAM_OPTION_LIST_ALL)
        return LYRACAM_E_UNSUPPORTED;
    m_listAll.store(value != 0);
    return LYRACAM_OK;
}

int V4l2Backend::option(int option, int *value) const
{
    if (option != LYRACAM_OPTION_LIST_ALL)
        return LYRACAM_E_UNSUPPORTED;
    *value = m_listAll.load() ? 1 : 0;
    return LYRACAM_OK;
}

std::string V4l2Backend::utf8Prefix(const std::string &text, size_t maxBytes)
{
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        // Length 0 marks a byte that cannot start a character: a continuation byte, or 0xF8 and
        // above.
        const size_t length = lead < 0x80             ? 1
                              : (lead & 0xE0) == 0xC0 ? 2
                              : (lead & 0xF0) == 0xE0 ? 3
                              : (lead & 0xF8) == 0xF0 ? 4
                                                      : 0;
        // The kernel's fixed-size field may already have cut the last character in two.
        if (length > 0 && i + length > text.size())
            break;
        bool valid = length > 0;
        for (size_t k = 1; valid && k < length; ++k)
            valid = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
        // A bad sequence consumes only its lead byte: "\xC3A" gives "?" and then "A", because 'A'
        // is not a continuation byte.
        const size_t taken = valid ? length : 1;
        // Stops before a character would overflow: with maxBytes 3, "a\xC3\xA9" fills exactly 3
        // bytes, and a following three-byte character is left out whole.
        if (out.size() + taken > maxBytes)
            break;
        if (valid)
            out.append(text, i, length);
        else
            out += '?'; // a byte of some other encoding
        i += taken;
    }
    return out;
}

std::vector<V4l2Node> V4l2Backend::scan(V4l2System &system)
{
    std::vector<V4l2Node> nodes;
    const std::string classDir = system.sysfsRoot() + "/class/video4linux";
    DIR *dir = opendir(classDir.c_str());
    if (!dir)
        return nodes;
    while (dirent *entry = readdir(dir)) {
        const std::string name = entry->d_name;
        // Keeps only "video" followed by one or more digits, which nodeNumber relies on.
        if (name.rfind("video", 0) != 0 || name.size() == 5 ||
            name.find_first_not_of("0123456789", 5) != std::string::npos)
            continue;
        const std::string nodeDir = classDir + "/" + name;
        V4l2Node node;
        node.node = name;
        node.name = readLine(nodeDir + "/name");
        const std::string index = readLine(nodeDir + "/index");

        // The node's device is a USB interface ("1-2.3:1.0") whose parent is the USB device
        // ("1-2.3", the port path), holding the vendor and product ids.
        char resolved[PATH_MAX];
        std::string device;
        // realpath follows the device link to the device's real sysfs folder; a node without such
        // a link keeps an empty device path.
        if (realpath((nodeDir + "/device").c_str(), resolved))
            device = resolved;
        const std::string usbDevice = parentOf(device);
        node.usb = !device.empty() && !usbDevice.empty() &&
                   parseHexId(readLine(usbDevice + "/idVendor"), &node.vendorId) &&
                   parseHexId(readLine(usbDevice + "/idProduct"), &node.productId);
        // With device "/sys/.../1-2.3:1.0", the id is "usb-1-2.3:1.0"; a nonzero index then
        // appends, for example, "-1".
        node.id = node.usb ? "usb-" + baseName(device)
                           : "v4l2-" + (device.empty() ? name : baseName(device));
        if (!index.empty() && index != "0")
            node.id += "-" + index;
        // Cut to leave room in the record for a terminating zero byte.
        node.id = node.id.substr(0, sizeof(LyracamDevice::id) - 1);
        nodes.push_back(node);
    }
    closedir(dir);
    std::sort(nodes.begin(), nodes.end(), [](const V4l2Node &a, const V4l2Node &b) {
        return nodeNumber(a.node) < nodeNumber(b.node);
    });
    return nodes;
}

void V4l2Backend::enumerate(std::vector<LyracamDevice> &devices)
{
    V4l2System &sys = system();
    for (const V4l2Node &node : scan(sys)) {
        if (!node.usb && !m_listAll)
            continue;
        std::string card;
        const Probe what = probe(sys, node, &card);
        if (what == Probe::Other)
            continue;
        // A node that cannot be opened yet is listed only if its index is 0 or unreadable.
        if (what == Probe::Unknown) {
            const std::string index =
                readLine(sys.sysfsRoot() + "/class/video4linux/" + node.node + "/index");
            if (!index.empty() && index != "0")
                continue;
        }
        // Zeroed so that id and name, each copied at one byte short of its field, end in a zero
        // byte.
        LyracamDevice device = {};
        device.firstModelId = node.vendorId;
        device.secondModelId = node.productId;
        std::memcpy(device.id, node.id.data(), node.id.size());
        const std::string name =
            utf8Prefix(card.empty() ? node.name : card, sizeof device.name - 1);
        std::memcpy(device.name, name.data(), name.size());
        devices.push_back(device);
    }
}

std::unique_ptr<Stream> V4l2Backend::open(const std::string &id)
{
    V4l2System &sys = system();
    for (const V4l2Node &node : scan(sys)) {
        // open applies the same filter as enumerate, so a non-USB id stops opening once list-all
        // is turned off.
        if (node.id != id || (!node.usb && !m_listAll))
            continue;
        return V4l2Stream::open(sys, sys.deviceRoot() + "/" + node.node);
    }
    // Null when no node carries the id, for example when the camera was unplugged after
    // enumeration.
    return nullptr;
}

} // namespace lyracam
