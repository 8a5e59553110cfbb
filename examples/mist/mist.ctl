Water mist of the sample case "mist": one nozzle under the ceiling of a closed room sprays fine
drops downwards. Text outside the groups is not read.

&MST_NOZZLE POS = 3.1, 3.1, 5.5, THT = 180.0, PHI = 0.0, ANGLE = 30.0,
  FLUX = 1.0e-6, RAD = 2.0e-5, VEL = 5.0, TMP = 295.0, NO_DROPS = 50000 /
&MST_DROPLET MAX_PARCELS = 20000, SEED = 1 /
&MST_IO OUT_INTRVL = 10.0, OUT_START = 0.0, OUT_BINARY = .false. /
