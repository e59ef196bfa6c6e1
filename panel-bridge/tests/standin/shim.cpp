// A library that only uses the stand-in: looking the stand-in's entry points
// up through this one's handle finds them in the stand-in, not here.
class EPScreenModeMap {
public:
    static int uiScreenMode;
};

extern "C" int orvell_standin_shim() { return EPScreenModeMap::uiScreenMode; }
