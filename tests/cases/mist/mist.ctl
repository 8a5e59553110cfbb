Water mist of the test case: two nozzles, the second one giving only its position and taking
every other value from the first.

&MST_NOZZLE POS = 1.0, 1.0, 4.0, THT = 180.0, PHI = 0.0, ANGLE = 30.0,
  FLUX = 1.0e-6, RAD = 1.0e-4, VEL = 2.0, TMP = 290.0, NO_DROPS = 1000 /
&MST_NOZZLE POS = 7.0, 5.0, 6.0 /
&MST_DROPLET MAX_PARCELS = 10000 /
&MST_IO OUT_INTRVL = 5.0, OUT_START = 0.0, OUT_BINARY = .false. /
