// Interim: the device's start-up, restore and end arrive with the back end; the layer they stand on is
// d3d11_api.cpp.
