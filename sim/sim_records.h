#ifndef PVSIM_SIM_RECORDS_H
#define PVSIM_SIM_RECORDS_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// What the bench saw since the last clear: call counters, byte counts, bus time, the call
// trace, the bus log and the protocol violations. Texts kept in memory are capped so that a
// long demo run does not grow without bound; the trace file gets every line.
class SimRecords {
public:
    SimRecords() = default;
    ~SimRecords();
    SimRecords(const SimRecords&) = delete;
    SimRecords& operator=(const SimRecords&) = delete;

    void clear();
    // Appends to this file as well (PVSIM_TRACE); an empty path stops it.
    void setTraceFile(const std::string& path);

    void countCall(const char* entryPoint);
    long calls(const char* entryPoint) const;

    void addWritten(long n) { bytesWritten_ += n; }
    void addRead(long n) { bytesRead_ += n; }
    long bytesWritten() const { return bytesWritten_; }
    long bytesRead() const { return bytesRead_; }

    void addWriteBusTime(double us);
    double busTimeUs() const { return busTimeUs_; }
    double lastWriteBusTimeUs() const { return lastWriteBusTimeUs_; }

    // Time the host polled the queue while replies were still on their way.
    void addReplyWait(double us) { replyWaitUs_ += us; }
    double replyWaitUs() const { return replyWaitUs_; }

    // Processor time spent executing writes (the engine and the chips), which a real adapter
    // spends outside the host.
    void addWriteCpu(double us) { writeCpuUs_ += us; }
    double writeCpuUs() const { return writeCpuUs_; }

    void traceLine(const std::string& line);
    void traceBytes(char kind, const std::uint8_t* data, std::size_t n);
    // The trace's lines kept in memory; the byte lines of the calls since the last look are
    // written out here, as they would have been at each call.
    const std::string& traceText();

    void busEvent(const char* text);
    void busByte(std::uint8_t b, bool read, bool acked);
    const std::string& busLog() const { return busLog_; }

    void violation(std::string text);
    int violationCount() const { return violationCount_; }
    const char* violationText(int index) const;
    // SCL phases shorter than the I2C-bus minimum, kept apart from the protocol violations.
    void timingViolation(std::string text);
    int timingViolationCount() const { return timingViolationCount_; }
    const char* timingViolationText(int index) const;

    static constexpr std::size_t TextCap = 4u << 20;   // characters kept of trace and bus log
    static constexpr std::size_t ViolationCap = 1000;  // texts kept (the count goes on)

private:
    static void trimFront(std::string& text);
    void appendTraceLine(const std::string& line);
    void trimTraceFront();
    void formatPendingBytes();

    // Byte lines not yet written into trace_ (kind, count, bytes each): a run with no trace
    // file has its calls' bytes copied, and formatted only when someone reads the trace.
    struct PendingLine {
        char kind;
        std::size_t offset;
        std::size_t count;
    };

    struct CallCount {
        std::string name;
        const char* lastSeen;  // the caller's text: names come as literals, found by address
        long count;
    };
    std::vector<CallCount> calls_;
    long bytesWritten_ = 0;
    long bytesRead_ = 0;
    double busTimeUs_ = 0;
    double lastWriteBusTimeUs_ = 0;
    double replyWaitUs_ = 0;
    double writeCpuUs_ = 0;
    std::string trace_;
    std::vector<PendingLine> pendingLines_;
    std::vector<std::uint8_t> pendingBytes_;
    std::size_t pendingTextSize_ = 0;  // characters the pending lines will take
    std::string busLog_;
    std::vector<std::string> violations_;
    int violationCount_ = 0;
    std::vector<std::string> timingViolations_;
    int timingViolationCount_ = 0;
    std::FILE* traceFile_ = nullptr;
};

#endif
