#pragma once
// The services of this system on the session bus: names, paths and interfaces, read from the
// XML files in interfaces/ that the serving and the calling programs share.

#include "platform/dbus/Interface.h"

namespace qdx::dbus {

// The surface-potential meter (vexel).
namespace spm {
inline constexpr char kService[] = "org.qdx.Vexel";
inline constexpr char kPath[] = "/Spm";
inline constexpr char kInterface[] = "org.qdx.Vexel.ISpm";
// The comment line of vexel's activation file.
inline constexpr char kDescription[] = "SurafcePotential";
} // namespace spm

// The BAM image service (outside software of the microscope).
namespace bam {
inline constexpr char kService[] = "org.qdx.Bam";
inline constexpr char kPath[] = "/Bam";
inline constexpr char kInterface[] = "org.qdx.Bam.IBamServer";
inline constexpr char kEventSignal[] = "BamServerEvent";
inline constexpr int kFormatBmp = 1;
inline constexpr int kFormatJpg = 0;
} // namespace bam

const Interface& spmInterface();
const Interface& bamInterface();

} // namespace qdx::dbus
