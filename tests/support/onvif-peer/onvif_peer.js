// A foreign ONVIF client for the tests: the npm package `onvif` (not ours) speaking to a
// camera. Prints one JSON line on standard output and exits 0 when the exchange worked.
//   node onvif_peer.js connect HOST PORT USER PASSWORD
//     logs in, lists the profiles and asks the stream URI of each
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
} else if (mode === 'discover') {
	const found = [];
	onvif.Discovery.on('device', (cam, rinfo) => found.push({hostname: cam.hostname, port: Number(cam.port), from: rinfo.address}));
	onvif.Discovery.on('error', () => {});
	onvif.Discovery.probe({timeout: Number(args[0] || 3000)}, () => out({ok: true, devices: found}, 0));
} else {
	out({ok: false, error: 'usage: connect HOST PORT USER PASSWORD | discover TIMEOUT_MS'}, 2);
}
