// Stand-in until the audit trail and the progress panel are built.
namespace dalk {}
