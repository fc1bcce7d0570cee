#pragma once

#include "backend.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace lyracam {

class V4l2System;

// One video node as sysfs describes it.
struct V4l2Node
{
    std::string node; // "video0"
    std::string id;   // stable across plugging: the USB port and interface, at most 63 bytes
    std::string name; // the card name, UTF-8
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    bool usb = false;
};

// Real cameras through Video4Linux. Every enumeration reads sysfs afresh and asks each node
// whether it captures video, so metadata nodes and other video devices stay out.
class V4l2Backend : public Backend
{
public:
    void enumerate(std::vector<LyracamDevice> &devices) override;
    std::unique_ptr<Stream> open(const std::string &id) override;
    // Option 1: 0 lists USB cameras only, 1 every video capture node.
    int setOption(int option, int value) override;
    int option(int option, int *value) const override;

    // The nodes under sysfs, without opening any; sorted by node number.
    static std::vector<V4l2Node> scan(V4l2System &system);
    // The longest prefix of `text` of at most `maxBytes` bytes that ends on a character boundary;
    // bytes that are not UTF-8 become '?'.
    static std::string utf8Prefix(const std::string &text, size_t maxBytes);

    // Where the back end reaches the system: the machine's own unless a test put a stand-in there.
    static V4l2System &system();

private:
    std::atomic<bool> m_listAll{false};
};

} // namespace lyracam
