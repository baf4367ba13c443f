// A foreign ONVIF client for the tests: the npm package `onvif` (not ours) speaking to a
// camera. Prints one JSON line on standard output and exits 0 when the exchange worked.
//   node onvif_peer.js connect HOST PORT USER PASSWORD
//     logs in, lists the profiles and asks the stream URI of each
//   node onvif_peer.js ptz HOST PORT USER PASSWORD
//     continuous move, status, stop, a preset set by name, listed and called, and the
//     clock set to 2031-02-03T04:05:06Z and read back
//   node onvif_peer.js discover TIMEOUT_MS
//     a WS-Discovery probe to the multicast group; the devices that answered
'use strict';
const onvif = require('onvif');

function out(obj, code) {
	process.stdout.write(JSON.stringify(obj) + '\n');
	process.exit(code);
}

const [mode, ...args] = process.argv.slice(2);
if (mode === 'connect') {
	const [hostname, port, username, password] = args;
	const cam = new onvif.Cam({hostname, port: Number(port), username, password, timeout: 10000, autoconnect: false});
	cam.connect(function(err) {
		if (err) {
			return out({ok: false, error: String(err.message || err)}, 1);
		}
		const profiles = (cam.profiles || []).map(p => ({
			token: p.$.token,
			encoding: p.videoEncoderConfiguration && p.videoEncoderConfiguration.encoding,
			width: p.videoEncoderConfiguration && p.videoEncoderConfiguration.resolution.width,
			height: p.videoEncoderConfiguration && p.videoEncoderConfiguration.resolution.height,
			fps: p.videoEncoderConfiguration && p.videoEncoderConfiguration.rateControl.frameRateLimit,
		}));
		const uris = {};
		let left = profiles.length;
		if (!left) {
			return out({ok: false, error: 'no profiles'}, 1);
		}
		profiles.forEach(p => cam.getStreamUri({protocol: 'RTSP', profileToken: p.token}, function(e, stream) {
			uris[p.token] = e ? null : stream.uri;
			if (!--left) {
				out({ok: true, profiles, uris}, 0);
			}
		}));
	});
} else if (mode === 'ptz') {
	const [hostname, port, username, password] = args;
	const cam = new onvif.Cam({hostname, port: Number(port), username, password, timeout: 10000, autoconnect: false});
	const steps = [];
	const fail = (what, e) => out({ok: false, error: what + ': ' + String(e && e.message || e), steps}, 1);
	const status = (next) => cam.getStatus({}, (e, s) => e ? fail('getStatus', e) : next(s.position));
	cam.connect(function(err) {
		if (err) {
			return fail('connect', err);
		}
		status(start => cam.continuousMove({x: 0.5, y: -0.3, zoom: 0}, e => {
			if (e) return fail('continuousMove', e);
			status(moved => cam.stop({panTilt: true, zoom: true}, e2 => {
				if (e2) return fail('stop', e2);
				cam.setPreset({presetName: 'Peer gate 1'}, (e3, token) => {
					if (e3) return fail('setPreset', e3);
					cam.continuousMove({x: -1, y: 0, zoom: 0}, e4 => {
						if (e4) return fail('continuousMove', e4);
						status(away => cam.getPresets({}, (e5, presets) => {
							if (e5) return fail('getPresets', e5);
							const listed = Object.keys(cam.presets || {});
							cam.gotoPreset({preset: cam.presets['Peer gate 1']}, e6 => {
								if (e6) return fail('gotoPreset', e6);
								status(back => cam.setSystemDateAndTime({dateTime: new Date(Date.UTC(2031, 1, 3, 4, 5, 6)),
									dateTimeType: 'Manual', daylightSavings: false, timezone: 'UTC0'}, (e7) => {
									if (e7) return fail('setSystemDateAndTime', e7);
									cam.getSystemDateAndTime((e8, time) => {
										if (e8) return fail('getSystemDateAndTime', e8);
										out({ok: true, start, moved, away, back, listed, time: time.toISOString()}, 0);
									});
								}));
							});
						}));
					});
				});
			}));
		}));
	});
} else if (mode === 'discover') {
	const found = [];
	onvif.Discovery.on('device', (cam, rinfo) => found.push({hostname: cam.hostname, port: Number(cam.port), from: rinfo.address}));
	onvif.Discovery.on('error', () => {});
	onvif.Discovery.probe({timeout: Number(args[0] || 3000)}, () => out({ok: true, devices: found}, 0));
} else {
	out({ok: false, error: 'usage: connect|ptz HOST PORT USER PASSWORD | discover TIMEOUT_MS'}, 2);
}
